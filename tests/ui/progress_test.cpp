// Long work shows its progress without handling input events, and a burst of resizes
// replots once.

#include <QKeyEvent>

#include "desktop_fixture.h"

namespace orvalia::testing {
namespace {

using Progress = DesktopTest;

// A drawing of about `lines` × 40 bytes.
std::string ManyLines(int lines) {
    std::string entities;
    for (int i = 0; i < lines; ++i) {
        const std::string y = std::to_string(i % 100);
        entities += Entity("LINE", {{"10", "0"}, {"20", y}, {"11", "50"}, {"21", y}});
    }
    return Drawing(entities);
}

// What the indicator showed at one read of the input.
struct Seen {
    qint64 ms;
    bool active;
    std::optional<double> fraction;
    bool painted;  // bar pixels where the indicator is
};

bool ShowsBar(ProgressIndicator& indicator) {
    const QImage image = indicator.grab().toImage();
    const QColor bar = indicator.palette().color(QPalette::Highlight);
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, image.height() / 2) == bar) return true;
    }
    return false;
}

TEST_F(Progress, ALongPassShowsProgressAndHandlesNoInputMeanwhile) {
    const QString path = Write("long.dxf", ManyLines(6000));  // about 240 reads of 1 KiB
    for (const Button button : {Button::cmdOpen, Button::cmdPLOT}) {
        SCOPED_TRACE(ControlName(button).data());
        files->slow = true;
        files->pause = std::chrono::milliseconds(5);
        QElapsedTimer clock;
        std::vector<Seen> seen;
        bool posted = false;
        QLineEdit* box = Widget(TextBox::TextMaxY);
        QString text;
        files->onRead = [&] {
            ProgressIndicator& indicator = shell->Progress();
            if (!clock.isValid()) {
                clock.start();
                text = box->text();
            }
            seen.push_back({clock.elapsed(), indicator.Active(), indicator.Fraction(),
                            indicator.Active() && ShowsBar(indicator)});
            if (!posted && clock.elapsed() > 100) {
                // Typed while the pass runs: handled once it is over.
                QCoreApplication::postEvent(
                    box, new QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7"));
                posted = true;
            }
            EXPECT_EQ(box->text(), text);
        };
        if (button == Button::cmdOpen)
            Open(path);
        else
            Click(button);
        files->slow = false;
        files->onRead = nullptr;
        ASSERT_GT(seen.size(), 50u);
        EXPECT_GT(seen.back().ms, 800);
        // Not shown at first; shown after half a second, growing, with its bar painted.
        EXPECT_FALSE(seen.front().active);
        std::optional<double> last;
        int painted = 0;
        for (const Seen& s : seen) {
            if (s.ms < 450) {
                EXPECT_FALSE(s.active) << s.ms;
                continue;
            }
            if (s.ms < 650) continue;
            EXPECT_TRUE(s.active) << s.ms;
            ASSERT_TRUE(s.fraction.has_value());
            EXPECT_GT(*s.fraction, 0);
            EXPECT_LE(*s.fraction, 1);
            if (last) {
                EXPECT_GE(*s.fraction, *last);
            }
            last = s.fraction;
            painted += s.painted;
        }
        EXPECT_GT(painted, 10);
        EXPECT_GT(*last, 0.8);
        EXPECT_FALSE(shell->Progress().Active());  // gone at the end
        const QString after = box->text();         // the analysis fills it once it has read all
        QCoreApplication::processEvents();
        // The key, once the pass was over, where the program left the cursor: at the start.
        EXPECT_EQ(box->text(), "7" + after);
    }
}

TEST_F(Progress, TheBarGoesWhenAMessageBoxComes) {
    // Two layers: the analysis ends in a message box, which the bar must not stand beside.
    std::string entities;
    for (int i = 0; i < 6000; ++i) {
        entities += Entity("LINE", {{"8", i % 2 ? "A" : "B"},
                                    {"10", "0"},
                                    {"20", "0"},
                                    {"11", "5"},
                                    {"21", std::to_string(i % 50)}});
    }
    const QString path = Write("layers.dxf", Drawing(entities));
    bool shownWhileReading = false;
    std::optional<bool> shownWithMessage;
    files->slow = true;
    files->pause = std::chrono::milliseconds(4);
    files->onRead = [&] { shownWhileReading = shownWhileReading || shell->Progress().Active(); };
    dialogs->onMessage = [&] {
        if (!shownWithMessage) shownWithMessage = shell->Progress().Active();
    };
    Open(path);
    EXPECT_TRUE(shownWhileReading);
    ASSERT_TRUE(shownWithMessage.has_value());
    EXPECT_FALSE(*shownWithMessage);
    EXPECT_EQ(dialogs->messages.size(), 1u);
}

TEST_F(Progress, AShortPassShowsNone) {
    Open(Example("bracket.dxf"));
    bool shown = false;
    files->onRead = [&] { shown = shown || shell->Progress().Active(); };
    files->slow = true;
    files->pause = std::chrono::milliseconds(1);
    Click(Button::cmdPLOT);
    EXPECT_FALSE(shown);
    EXPECT_EQ(Form().GetBackColour(Button::cmdPLOT), kGreen);
}

TEST_F(Progress, ABurstOfResizesReplotsOnceWhenTheCanvasHeldAPlot) {
    Open(Example("bracket.dxf"));
    const QSize start = shell->size();
    // Without a plot on the canvas, a resize only refits.
    for (int i = 1; i <= 5; ++i) {
        shell->resize(start + QSize(10 * i, 8 * i));
        QCoreApplication::processEvents();
    }
    QTest::qWait(600);
    EXPECT_EQ(files->opened, 1);  // the analysis only

    Click(Button::cmdPLOT);
    const int plots = files->opened;
    for (int i = 1; i <= 20; ++i) {
        shell->resize(start + QSize(-6 * i, 12 * i));
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
    EXPECT_EQ(files->opened, plots);  // not during the burst
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->opened > plots; }, 2000));
    QTest::qWait(400);
    EXPECT_EQ(files->opened, plots + 1);
    // At the refitted scale, on the new canvas, cleared first.
    EXPECT_EQ(Widget(TextBox::TextScaling)->text(), QString::number(Form().State().DisplayScale));
    EXPECT_EQ(Form().GetBackColour(Button::cmdPLOT), kGreen);
    const ImageCanvas& canvas = Form().Picture();
    EXPECT_NEAR(canvas.Height(), Form().height() * 1440.0 / Form().logicalDpiY() - 1560, 0.01);

    // After CLR the canvas holds no plot: no replot.
    Click(Button::cmdCLR);
    shell->resize(start);
    QTest::qWait(600);
    EXPECT_EQ(files->opened, plots + 1);
}

}  // namespace
}  // namespace orvalia::testing
