// orvalia-bench-pass: times one pass of the core on a drawing, as the window runs it.
//
//   orvalia-bench-pass analysis|plot|view|iso|faces FILE [--canvas image|null]
//
// The drawing is opened (analysed) first, as the Open command does; then the named pass runs
// once and only that pass is timed. "analysis" times the Open command's analysis itself, "view"
// the analysis and the plot together (what opening and looking at a drawing costs). The
// plot and projection passes draw on the Qt image canvas of the window (at its start size),
// the ISO pass and the analysis on a canvas that draws nothing, as the batch command does;
// --canvas changes that. The ISO pass writes OUT.ISO in the current folder.
//
// Prints "seconds=S rss_kb=K" and a check of what came out (the image's hash, the number of
// blocks), so that two builds can be compared for equal output as well as for speed.

#include <sys/resource.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "commands/commands.h"
#include "iso/iso_pass.h"
#include "platform/memory_window.h"
#include "platform/program_sink.h"
#include "platform/recording_canvas.h"
#include "ui/image_canvas.h"
#include "view/plot_pass.h"
#include "view/projection_pass.h"

namespace {

using namespace orvalia;

std::uint64_t Fnv(const uchar* bytes, qsizetype size) {
    std::uint64_t hash = 14695981039346656037ull;
    for (qsizetype i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

int Usage() {
    std::fputs(
        "usage: orvalia-bench-pass analysis|plot|view|iso|faces FILE [--canvas image|null]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) return Usage();
    const std::string_view pass = argv[1];
    const std::string file = argv[2];
    bool image = pass == "plot" || pass == "view" || pass == "faces";
    if (argc == 5) {
        const std::string_view option = argv[3], value = argv[4];
        if (option != "--canvas" || (value != "image" && value != "null")) return Usage();
        image = value == "image";
    }
    void (*run)(Session&) = nullptr;
    Button button = Button::cmdOpen;
    if (pass == "plot" || pass == "view")
        run = cmdPLOT_Click, button = Button::cmdPLOT;
    else if (pass == "iso")
        run = CmdGCode_Click, button = Button::CmdGCode;
    else if (pass == "faces")
        run = cmd3DFACE_Click, button = Button::cmd3DFACE;
    else if (pass != "analysis")
        return Usage();

    constexpr float kWidth = 7212, kHeight = 4812;  // the window's canvas at start
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<ImageCanvas> imageCanvas;
    NullCanvas nullCanvas(kWidth, kHeight);
    if (image) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int qtArgc = 1;
        static char name[] = "orvalia-bench-pass";
        static char* qtArgv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
        imageCanvas = std::make_unique<ImageCanvas>(kWidth, kHeight);
    }
    Canvas& canvas = image ? static_cast<Canvas&>(*imageCanvas) : nullCanvas;

    MemoryWindow window;
    DiskFiles files;
    Main state;
    Session session{state, window, canvas, files};

    using Clock = std::chrono::steady_clock;
    Clock::time_point started;
    std::string failure;
    if (!run) {
        started = Clock::now();
        failure = OpenDrawing(session, file);
    } else if (pass == "view") {
        started = Clock::now();
        failure = OpenDrawing(session, file);
        if (failure.empty()) failure = RunPass(session, button, run);
    } else {
        failure = OpenDrawing(session, file);
        if (failure.empty()) {
            started = Clock::now();
            failure = RunPass(session, button, run);
        }
    }
    if (imageCanvas) imageCanvas->Image();  // finishes the painting
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!failure.empty()) {
        std::fprintf(stderr, "orvalia-bench-pass: %s\n", failure.c_str());
        return 1;
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.6f rss_kb=%ld blocks=%d messages=%d", seconds, usage.ru_maxrss,
                static_cast<int>(state.BlockNumber), static_cast<int>(window.messages.size()));
    if (imageCanvas) {
        const QImage& picture = imageCanvas->Image();
        std::printf(" image=%016llx", static_cast<unsigned long long>(
                                          Fnv(picture.constBits(), picture.sizeInBytes())));
    }
    std::printf("\n");
    return 0;
}
