// Navigating the preview: the wheel, a drag, Return in a box, fitting, and the cursor's
// drawing coordinates; each edits the view boxes and plots as a user would.

#include <QStringList>

#include "desktop_fixture.h"
#include "ui/status_texts.h"

namespace orvalia::testing {
namespace {

using Navigation = DesktopTest;

// A number as the window shows it, in the user's locale.
double Number(QString text) {
    return text.replace(u',', u'.').toDouble();
}
double Number(QLineEdit* box) {
    return Number(box->text());
}

// Each case notes the drawing point under the cursor, turns the wheel, and maps that same point to
// a pixel again: it must still lie under the cursor. The cases share one window, so each starts
// from the scale the one before left behind.
TEST_F(Navigation, TheWheelZoomsAroundThePointUnderTheCursor) {
    Open(Example("bracket.dxf"));
    Click(Button::cmdPLOT);
    struct Case {
        const char* name;
        QPointF at;
        int eighths;  // 120 to a step
        double factor;
    };
    // A factor of 1 marks the case that needs two turns: 60 and 60 make the 120 of a full step, so
    // its scale ends at 1.25 times the old one and not at 1.
    const Case cases[] = {
        {"one step in, upper left", {100, 80}, 120, 1.25},
        {"two steps in, lower right", {400, 250}, 240, 1.25 * 1.25},
        {"one step out, the middle", {240, 160}, -120, 1 / 1.25},
        {"half a step and another half", {50, 300}, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the wheel turns, because the mapping from pixel to drawing changes with the
        // view.
        const DrawingPoint under = Form().PointAtPixel(c.at);
        const double scale = Form().State().DisplayScale;
        // A plot opens the drawing's file once, so the growth of this counter tells how many plots
        // ran.
        const int before = files->opened;
        Wheel(c.at, c.eighths);
        if (c.factor == 1) {  // half a step does nothing yet; the next half completes it
            EXPECT_EQ(files->opened, before);
            Wheel(c.at, c.eighths);
        }
        EXPECT_EQ(files->opened, before + 1);  // one plot
        EXPECT_EQ(Form().GetBackColour(Button::cmdPLOT), kGreen);
        const double expected = c.factor == 1 ? scale * 1.25 : scale * c.factor;
        // The tolerance grows with the value, since single precision is good to about seven digits
        // whatever the size.
        EXPECT_NEAR(Form().State().DisplayScale, expected, expected * 1e-6);
        EXPECT_NEAR(Number(Widget(TextBox::TextScaling)), expected, expected * 1e-6);
        const QPointF now = PixelOf(under);
        EXPECT_NEAR(now.x(), c.at.x(), 1.0);
        EXPECT_NEAR(now.y(), c.at.y(), 1.0);
    }
}

TEST_F(Navigation, ADragMovesTheDrawingWithTheMouse) {
    Open(Example("bracket.dxf"));
    Click(Button::cmdPLOT);
    // A deep copy, so that nothing drawn on the canvas later can reach the picture kept for the
    // comparison.
    const QImage before = Form().Picture().Image().copy();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button);
        const QPoint from(200, 150);
        const QPoint to(260, 110);
        // Read anew for each button, because the second drag starts from the view the first one
        // left.
        const DrawingPoint grabbed = Form().PointAtPixel(from);
        const double scale = Form().State().DisplayScale;
        // The drag goes from (200, 150) to (260, 110), 60 pixels right and 40 up, by way of a
        // point between. The drawing point grabbed at the start must end under the release point.
        QTest::mousePress(Picture(), button, Qt::NoModifier, from);
        QTest::mouseMove(Picture(), QPoint(230, 130));
        QTest::mouseMove(Picture(), to);
        QTest::mouseRelease(Picture(), button, Qt::NoModifier, to);
        // Compared exactly: a drag moves the origin and must not touch the scale.
        EXPECT_EQ(Form().State().DisplayScale, scale);
        const QPointF now = PixelOf(grabbed);
        EXPECT_NEAR(now.x(), to.x(), 1.0);
        EXPECT_NEAR(now.y(), to.y(), 1.0);
    }
    EXPECT_NE(Form().Picture().Image(), before);

    // A click that hardly moves is no drag.
    const int opened = files->opened;
    QTest::mouseClick(Picture(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(files->opened, opened);
}

TEST_F(Navigation, WheelStepsDuringAPlotAddUpToOnePlotAfterIt) {
    Open(Example("bracket.dxf"));
    Click(Button::cmdPLOT);
    const double scale = Form().State().DisplayScale;
    const QPointF at(120, 90);
    const DrawingPoint under = Form().PointAtPixel(at);
    const int before = files->opened;
    // Three steps turned while the next plot runs: it handles them when it lets events through.
    for (int i = 0; i < 3; ++i) {
        // Posted and not sent, so the events stay queued until the plot lets them through. The
        // queue takes ownership of each event and deletes it, hence the bare new.
        QCoreApplication::postEvent(
            Picture(), new QWheelEvent(at, Picture()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
    }
    Click(Button::cmdPLOT);
    // When the click returns, only its own plot has run; the wheel steps have been taken in but
    // not yet drawn.
    EXPECT_EQ(files->opened, before + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->opened > before + 1; }, 2000));
    // The wait above ends at the first further plot. This pause gives a surplus one time to show
    // up in the count.
    QTest::qWait(50);
    EXPECT_EQ(files->opened, before + 2);  // one plot for the three steps
    // Three steps multiply: 1.25 * 1.25 * 1.25 is 1.953125 times the scale before.
    EXPECT_NEAR(Form().State().DisplayScale, scale * 1.25 * 1.25 * 1.25, scale * 1e-5);
    // The point was noted before the first step, so it must have stayed in place through all
    // three.
    EXPECT_NEAR(PixelOf(under).x(), at.x(), 1.0);
    EXPECT_NEAR(PixelOf(under).y(), at.y(), 1.0);
}

TEST_F(Navigation, ReturnInAViewBoxRunsPlot) {
    Open(Example("bracket.dxf"));
    struct Case {
        TextBox box;
        const char* text;
    };
    const Case cases[] = {
        {TextBox::TextScaling, "30"}, {TextBox::TextMinX, "-20"}, {TextBox::TextMinY, "-10.5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Takes away the green of the round before, so that green below can only come from this
        // plot.
        Form().SetBackColour(Button::cmdPLOT, kDefault);
        Widget(c.box)->setText(c.text);
        const int opened = files->opened;
        QTest::keyClick(Widget(c.box), Qt::Key_Return);
        EXPECT_EQ(files->opened, opened + 1);
        EXPECT_EQ(Form().GetBackColour(Button::cmdPLOT), kGreen);
    }
    // The values typed in the three rounds add up: the last plot read all three boxes. 30, -20 and
    // -10.5 are exact in single precision, so plain equality holds.
    EXPECT_EQ(Form().State().DisplayScale, 30);
    EXPECT_EQ(Form().State().MinX, -20);
    EXPECT_EQ(Form().State().MinY, -10.5f);

    // Return in the extents' boxes does not plot, nor before a drawing is open.
    const int opened = files->opened;
    QTest::keyClick(Widget(TextBox::TextMaxX), Qt::Key_Return);
    EXPECT_EQ(files->opened, opened);
}

TEST_F(Navigation, ReturnBeforeADrawingIsOpenDoesNothing) {
    QTest::keyClick(Widget(TextBox::TextMinX), Qt::Key_Return);
    EXPECT_EQ(files->opened, 0);
    // The wheel follows the same rule as Return: without a drawing there is no plot, and the scale
    // box keeps its starting 1.
    Wheel({100, 100}, 120);
    EXPECT_EQ(files->opened, 0);
    EXPECT_EQ(Widget(TextBox::TextScaling)->text(), QStringLiteral("1"));
}

TEST_F(Navigation, TheStatusBarShowsTheDrawingPointUnderTheCursor) {
    Open(Example("bracket.dxf"));
    Click(Button::cmdPLOT);
    for (const QPoint at : {QPoint(3, 3), QPoint(50, 280), QPoint(321, 123)}) {
        SCOPED_TRACE(at.x());
        QTest::mouseMove(Picture(), at);
        // The text has the form "X 12.346  Y -3.000". The two blanks in the middle would give an
        // empty part, so empty parts are skipped and four remain.
        const QStringList parts = shell->Coordinates().text().split(u' ', Qt::SkipEmptyParts);
        ASSERT_EQ(parts.size(), 4);
        EXPECT_EQ(parts[0], QStringLiteral("X"));
        EXPECT_EQ(parts[2], QStringLiteral("Y"));
        // Mapped forward again, the point lands on the pixel under the cursor.
        const QPointF back = PixelOf({Number(parts[1]), Number(parts[3])});
        EXPECT_NEAR(back.x(), at.x(), 0.05);
        EXPECT_NEAR(back.y(), at.y(), 0.05);
    }
    // No real pointer leaves the widget in a test, so the event is made and sent by hand. The text
    // must then go, as no drawing point is under the cursor any more.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Picture(), &leave);
    EXPECT_TRUE(shell->Coordinates().text().isEmpty());
}

TEST_F(Navigation, FitReturnsToTheAnalysisView) {
    Open(Example("bracket.dxf"));
    // The three texts are kept as opening the drawing wrote them, before any zoom or drag; Fit
    // must bring back exactly these.
    const QString scale = Widget(TextBox::TextScaling)->text();
    const QString minX = Widget(TextBox::TextMinX)->text();
    const QString minY = Widget(TextBox::TextMinY)->text();
    Click(Button::cmdPLOT);
    const QImage fitted = Form().Picture().Image().copy();
    Wheel({100, 100}, 240);
    QTest::mousePress(Picture(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // No move comes between press and release, so the release alone, 50 pixels right and 90 down,
    // must count as a drag.
    QTest::mouseRelease(Picture(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 190));
    // If the view had not moved, the checks after Fit would pass without showing anything.
    ASSERT_NE(Widget(TextBox::TextMinX)->text(), minX);
    Form().Fit();
    EXPECT_EQ(Widget(TextBox::TextScaling)->text(), scale);
    EXPECT_EQ(Widget(TextBox::TextMinX)->text(), minX);
    EXPECT_EQ(Widget(TextBox::TextMinY)->text(), minY);
    // Equal pictures show that Fit also plots again; setting the boxes alone would leave the
    // zoomed drawing on the canvas.
    EXPECT_EQ(Form().Picture().Image(), fitted);
}

TEST_F(Navigation, ZoomCommandsScaleAroundTheMiddleAndClearClears) {
    Open(Example("bracket.dxf"));
    Click(Button::cmdPLOT);
    const double scale = Form().State().DisplayScale;
    const ImageCanvas& canvas = Form().Picture();
    // The canvas measures in units of 1/1440 inch, and the screen gives dots per inch, so units *
    // dpi / 1440 is pixels. At 96 dpi a width of 7200 has its middle at 3600 * 96 / 1440 = 240.
    const QPointF middle(canvas.Width() / 2 * Picture()->logicalDpiX() / 1440,
                         canvas.Height() / 2 * Picture()->logicalDpiY() / 1440);
    const DrawingPoint centre = Form().PointAtPixel(middle);
    Form().ZoomBy(MainWindow::kZoomStep);
    EXPECT_NEAR(Form().State().DisplayScale, scale * 1.25, 1e-3);
    EXPECT_NEAR(PixelOf(centre).x(), middle.x(), 1.0);
    EXPECT_NEAR(PixelOf(centre).y(), middle.y(), 1.0);
    // The inverse factor undoes the step, so the scale comes back to where it began, within
    // rounding.
    Form().ZoomBy(1 / MainWindow::kZoomStep);
    EXPECT_NEAR(Form().State().DisplayScale, scale, 1e-3);
    Form().RequestClear();
    QImage white(Form().Picture().Image().size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    // Images of different formats never compare equal, so both sides are brought to the same one
    // first.
    EXPECT_EQ(Form().Picture().Image().convertToFormat(QImage::Format_RGB32), white);
}

TEST_F(Navigation, AViewBeyondWhatABoxHoldsFailsAndChangesNoBox) {
    Open(Example("bracket.dxf"));
    // Single precision ends near 3.4e38, so this scale still fits and the plot below can read it.
    Widget(TextBox::TextScaling)->setText("3e38");
    Click(Button::cmdPLOT);
    const QString minX = Widget(TextBox::TextMinX)->text();
    // Eight steps in one turn multiply the scale by about 5.96, to roughly 1.8e39.
    Wheel({100, 100}, 120 * 8);  // 3e38 * 1.25^8 is beyond single precision
    EXPECT_NE(Form().Caption(Label::LabelMessage).find("beyond single precision"),
              std::string::npos)
        << Form().Caption(Label::LabelMessage);
    // The zoom would also have moved the origin, so an unchanged box shows that the new view is
    // refused as a whole and not half written.
    EXPECT_EQ(Widget(TextBox::TextMinX)->text(), minX);
    EXPECT_TRUE(Widget(Button::cmdOpen)->isEnabled());
}

TEST(StatusTexts, CoordinatesCountsAndTheProgram) {
    // Coordinates are rounded to three decimals, 12.34567 to 12.346. In the next line -0.0001
    // rounds to zero and must lose its minus sign, while 1e12 is too long for plain digits and
    // takes an exponent.
    EXPECT_EQ(CoordinatesText({12.34567, -3}, '.'), "X 12.346  Y -3.000");
    EXPECT_EQ(CoordinatesText({-0.0001, 1e12}, ','), "X 0,000  Y 1E+12");
    // Only a count of one takes the singular; zero is plural.
    EXPECT_EQ(CountsText(1, 0), "1 entity, 0 blocks");
    EXPECT_EQ(CountsText(1200, 1), "1200 entities, 1 block");
    EXPECT_EQ(ProgramText(5, "/tmp/OUT.ISO", ""), "5 blocks written to /tmp/OUT.ISO");
    // With a reason given, the text says that no program was written, whatever the block count.
    EXPECT_EQ(ProgramText(0, "/x/OUT.ISO", "cannot create /x/OUT.ISO"),
              "No program written to /x/OUT.ISO: cannot create /x/OUT.ISO");
}

}  // namespace
}  // namespace orvalia::testing
