#pragma once

#include <QWidget>
#include <optional>

namespace orvalia {

// A bar for the part of the input a long command has read. A command runs with input events
// held back, so the bar is painted at once by repaint(), which handles no event; it keeps its
// room in the status bar while idle, as showing a widget would need a layout pass.
class ProgressIndicator final : public QWidget {
  public:
    explicit ProgressIndicator(QWidget* parent = nullptr);

    // Paints the bar at `fraction` (nullopt: unknown, a striped bar), now.
    void Show(std::optional<double> fraction);
    // Paints the empty room again, now.
    void Finish();

    bool Active() const { return active_; }
    std::optional<double> Fraction() const { return fraction_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool active_ = false;
    std::optional<double> fraction_;
};

}  // namespace orvalia
