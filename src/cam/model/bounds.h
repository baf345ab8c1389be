#pragma once

#include "cam/model/path.h"

namespace orvalia::cam {

// The true bounding box of paths: a line's ends, an arc's ends and each axis extreme its sweep
// passes.
struct Bounds {
    bool empty = true;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;

    void Add(Point p);
    void Add(const Segment& segment);
    void Add(const Path& path);
    // The box of both: as if every point of the other's paths were added here.
    void Add(const Bounds& other) {
        if (other.empty) return;
        Add(Point{other.minX, other.minY});
        Add(Point{other.maxX, other.maxY});
    }

  private:
    // A segment's end and the extremes of its sweep: all but its start.
    void AddRest(const Segment& segment);
};

}  // namespace orvalia::cam
