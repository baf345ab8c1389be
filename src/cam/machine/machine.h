#pragma once

#include <string_view>

#include "cam/model/path.h"

namespace orvalia::cam {

// The canonical machine: the few calls every stage before it ends in, whatever the controller.
// Moves are in millimetres and mm/min, XY in the plane of the drawing, Z up (0 at the top of the
// work). Cutting is two and a half dimensional, so a move either stays in the plane or goes
// straight up or down. A profile turns these calls into the text of one controller; a recording
// machine writes one call a line for the tests.
class Machine {
  public:
    virtual ~Machine() = default;

    virtual void BeginProgram() = 0;
    virtual void EndProgram() = 0;
    virtual void Comment(std::string_view text) = 0;

    // The feed of the moves that follow (mm/min).
    virtual void SetFeedRate(double feed) = 0;
    // Rapid moves, at the machine's own rate, never cutting.
    virtual void Traverse(Point to) = 0;
    virtual void TraverseZ(double z) = 0;
    // Moves at the feed rate.
    virtual void Feed(Point to) = 0;
    virtual void FeedZ(double z) = 0;
    // A circular arc in the XY plane from where the machine stands to `end`, about `centre`,
    // counter-clockwise when `ccw`. It never ends where it starts.
    virtual void ArcFeed(Point end, Point centre, bool ccw) = 0;

    // The spindle, laser or torch; `power` is the spindle speed (rpm) or the S value.
    virtual void ToolOn(double power) = 0;
    virtual void ToolOff() = 0;
    virtual void Dwell(double seconds) = 0;
};

}  // namespace orvalia::cam
