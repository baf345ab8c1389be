// orvalia-bench-dxflib: the bare parse of a peer library, for comparison: it reads the drawing
// with dxflib and only counts the entities that the library hands over.
//
//   orvalia-bench-dxflib FILE    prints "seconds=S rss_kb=K entities=N"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "dl_creationadapter.h"
#include "dl_dxf.h"

namespace {

class Counter final : public DL_CreationAdapter {
  public:
    long long entities = 0;
    void addPoint(const DL_PointData&) override { ++entities; }
    void addLine(const DL_LineData&) override { ++entities; }
    void addArc(const DL_ArcData&) override { ++entities; }
    void addCircle(const DL_CircleData&) override { ++entities; }
    void addPolyline(const DL_PolylineData&) override { ++entities; }
    void addText(const DL_TextData&) override { ++entities; }
    void add3dFace(const DL_3dFaceData&) override { ++entities; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orvalia-bench-dxflib FILE\n", stderr);
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    Counter counter;
    DL_Dxf dxf;
    if (!dxf.in(argv[1], &counter)) {
        std::fprintf(stderr, "orvalia-bench-dxflib: cannot read %s\n", argv[1]);
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.6f rss_kb=%ld entities=%lld\n", seconds, usage.ru_maxrss,
                counter.entities);
    return 0;
}
