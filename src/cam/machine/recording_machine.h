#pragma once

#include <string>

#include "cam/machine/machine.h"

namespace orvalia::cam {

// Writes every canonical call as one line of `trace`, numbers in the shortest form that reads
// back to the same double: "begin", "feed_rate 600", "traverse 10 20", "traverse_z 5",
// "feed 10 20", "feed_z -1.5", "arc_feed X Y CX CY ccw|cw", "tool_on 12000", "tool_off",
// "dwell 0.5", "comment TEXT", "end".
class RecordingMachine final : public Machine {
  public:
    void BeginProgram() override;
    void EndProgram() override;
    void Comment(std::string_view text) override;
    void SetFeedRate(double feed) override;
    void Traverse(Point to) override;
    void TraverseZ(double z) override;
    void Feed(Point to) override;
    void FeedZ(double z) override;
    void ArcFeed(Point end, Point centre, bool ccw) override;
    void ToolOn(double power) override;
    void ToolOff() override;
    void Dwell(double seconds) override;

    std::string trace;

  private:
    void Line(std::string_view call, std::initializer_list<double> values,
              std::string_view tail = {});
};

}  // namespace orvalia::cam
