#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cam/machine/machine.h"
#include "cam/machine/profile.h"
#include "platform/program_sink.h"

namespace orvalia::cam {

// An arc's written points worked out ahead (on another thread), for the start, end and centre it
// was worked out from, all in program units.
struct ArcForecast {
    Point start, end, centre;
    Point endAt, centreAt;
};

// The canonical machine as the text of one profile's controller, block by block into a program
// sink. It knows the limits of the text: a value that does not fit the number format is a
// Failure, and an arc whose written end is its written start (which a controller would read as a
// full turn) or whose centre offsets write as zero becomes a straight move.
class GcodeMachine final : public Machine {
  public:
    GcodeMachine(const Profile& profile, ProgramSink& sink);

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

    std::int64_t Blocks() const { return blocks_; }

    // Ahead of the writing, and safe on another thread while this machine writes (they read
    // only what the profile set): where a traverse or feed to `to` leaves the machine, and the
    // points of an arc from `start` (as written), appended to `out`, with where it leaves the
    // machine. Nullopt where the value could not be written.
    std::optional<Point> WrittenAt(Point to) const;
    std::optional<Point> ForecastArc(Point start, Point end, Point centre,
                                     std::vector<ArcForecast>& out) const;
    // Forecasts for the arcs to come, in order, until the next Expect; one is taken only where
    // its arc comes from the start, to the end and about the centre it was worked out for, and
    // after the first that does not, none. They must outlive their arcs.
    void Expect(std::span<const ArcForecast> forecasts) {
        forecast_ = forecasts.data();
        forecastEnd_ = forecasts.data() + forecasts.size();
    }

  private:
    void StartBlock();
    void Word(std::string_view word);
    // The address and the value in program units; returns the value as written.
    double Value(char address, double value, const NumberFormat& format);
    void EndBlock(std::string_view end);
    void Put();  // the block as it stands, checked
    void FeedWord();
    void TextBlock(const std::string& text);
    std::string Expand(const std::string& text);

    const Profile& profile_;
    ProgramSink& sink_;
    double scale_;          // program units per millimetre
    NumberFormat lengths_;  // X, Y, Z, I, J and F
    double step_;           // the last written place of a length
    double inverse_step_;   // 1 / step_
    NumberFormat plain_;    // S and P
    bool cutting_words_;    // F, S and tool words are written
    std::string block_;
    std::int64_t next_number_;
    std::int64_t blocks_ = 0;
    std::optional<Point> at_;  // as written, in program units
    double feed_ = 0;          // mm/min
    bool feed_due_ = true;     // the next feed move carries F
    const ArcForecast* forecast_ = nullptr;
    const ArcForecast* forecastEnd_ = nullptr;
};

}  // namespace orvalia::cam
