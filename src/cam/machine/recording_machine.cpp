/*
 * Turns each machine call into one line of text at the end of `trace`, through a single formatter
 * that puts the numbers first and any text last.
 */
#include "cam/machine/recording_machine.h"

#include <charconv>

namespace orvalia::cam {

void RecordingMachine::Line(std::string_view call, std::initializer_list<double> values,
                            std::string_view tail) {
    trace += call;
    for (const double value : values) {
        // The shortest form of a double takes at most 24 characters, so the conversion cannot run
        // out of room.
        char text[32];
        trace += ' ';
        // Adding 0.0 turns -0.0 into 0, so both zeros are recorded alike; to_chars writes no
        // terminator, so its returned pointer marks where the number ends.
        trace.append(text, std::to_chars(text, text + sizeof text, value + 0.0).ptr);
    }
    if (!tail.empty()) {
        trace += ' ';
        trace += tail;
    }
    trace += '\n';
}

void RecordingMachine::BeginProgram() {
    Line("begin", {});
}
void RecordingMachine::EndProgram() {
    Line("end", {});
}
void RecordingMachine::Comment(std::string_view text) {
    Line("comment", {}, text);
}
void RecordingMachine::SetFeedRate(double feed) {
    Line("feed_rate", {feed});
}
void RecordingMachine::Traverse(Point to) {
    Line("traverse", {to.x, to.y});
}
void RecordingMachine::TraverseZ(double z) {
    Line("traverse_z", {z});
}
void RecordingMachine::Feed(Point to) {
    Line("feed", {to.x, to.y});
}
void RecordingMachine::FeedZ(double z) {
    Line("feed_z", {z});
}
void RecordingMachine::ArcFeed(Point end, Point centre, bool ccw) {
    Line("arc_feed", {end.x, end.y, centre.x, centre.y}, ccw ? "ccw" : "cw");
}
void RecordingMachine::ToolOn(double power) {
    Line("tool_on", {power});
}
void RecordingMachine::ToolOff() {
    Line("tool_off", {});
}
void RecordingMachine::Dwell(double seconds) {
    Line("dwell", {seconds});
}

}  // namespace orvalia::cam
