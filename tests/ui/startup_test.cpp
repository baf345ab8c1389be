// The window as it opens: every control where the form puts it, with its text, tooltip and
// state, and the first layout.

#include <QPalette>
#include <cmath>

#include "window_fixture.h"

namespace orvalia::testing {
namespace {

using StartUp = WindowTest;

// Describes how one control must look when the window opens; the table below holds a row for each,
// and one test finds every row's widget by name and compares it. Positions and sizes are kept in
// twips and converted with the screen's dpi, so the table holds on any screen. A null text or
// tooltip means that it is not compared there, while an empty string means that it must be empty.
// The remaining tests cover what a table cannot: the canvas, the first scale, the colours and a
// tooltip that depends on the working directory.
struct Control {
    const char* name;
    const char* type;  // the widget class
    const char* text;
    int left, top, width, height;  // twips
    bool enabled;
    const char* tooltip;
};

// The form as its users know it.
constexpr Control kForm[] = {
    {"cmdOpen", "QPushButton", "Open", 120, 120, 1572, 252, true, ""},
    {"LabelFileName", "QLabel", "DXF ASCII Input file", 1800, 120, 5532, 252, true, ""},
    {"CmdGCode", "QPushButton", "ISO-Code", 120, 480, 1572, 252, false,
     "Draws the graphical data and generates the OUT.ISO-file"},
    {"LabelGFile", "QLabel", "OUT.ISO", 1920, 480, 972, 252, true, nullptr},
    {"LabelMessage", "QLabel", "", 3840, 480, 3492, 252, true, ""},
    {"cmdCLR", "QPushButton", "CLR", 120, 840, 732, 252, true, "Clears the drawing"},
    {"cmdPLOT", "QPushButton", "plot", 960, 840, 732, 252, false, ""},
    {"TextScaling", "QLineEdit", nullptr, 2880, 840, 852, 288, true, ""},
    {"Label3", "QLabel", "MinX", 3840, 840, 732, 252, true, ""},
    {"TextMinX", "QLineEdit", "MinX", 4680, 840, 852, 288, true, ""},
    {"Label1", "QLabel", "MaxX", 5760, 840, 612, 252, true, ""},
    {"TextMaxX", "QLineEdit", "MaxX", 6480, 840, 852, 288, true, ""},
    {"cmdCOPY", "QPushButton", "COPY", 120, 1200, 732, 252, true,
     "Copy the image to the clipboard"},
    {"cmd3DFACE", "QPushButton", "3DFACE", 960, 1200, 732, 252, false, ""},
    {"Label4", "QLabel", "MinY", 3840, 1200, 732, 252, true, ""},
    {"TextMinY", "QLineEdit", "MinY", 4680, 1200, 852, 288, true, ""},
    {"Label2", "QLabel", "MaxY", 5760, 1200, 612, 252, true, ""},
    {"TextMaxY", "QLineEdit", "MaxY", 6480, 1200, 852, 288, true, ""},
};

// Buttons, labels and edit boxes share no base class with text(), so each kind is tried in turn;
// qobject_cast gives null for the wrong one. Any other widget yields an empty string.
QString TextOf(const QWidget* widget) {
    if (auto* button = qobject_cast<const QPushButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* box = qobject_cast<const QLineEdit*>(widget)) return box->text();
    return {};
}

TEST_F(StartUp, EveryControlHasItsKindTextPlaceSizeStateAndTooltip) {
    // Horizontal and vertical dpi can differ, so each axis is converted with its own.
    const double dpiX = window->logicalDpiX();
    const double dpiY = window->logicalDpiY();
    for (const Control& c : kForm) {
        SCOPED_TRACE(c.name);
        const QWidget* widget = window->findChild<QWidget*>(QString::fromLatin1(c.name));
        // Stops the test at a missing control, because every check below reads through the
        // pointer.
        ASSERT_NE(widget, nullptr);
        // Compares the name of the exact class: a derived class with its own meta-object would not
        // pass.
        EXPECT_STREQ(widget->metaObject()->className(), c.type);
        // Null only for TextScaling, whose text is the result of the first layout and has its own
        // test.
        if (c.text) {
            EXPECT_EQ(TextOf(widget).toStdString(), c.text);
        }
        // Twips become pixels at the screen's logical dpi: 1440 to the inch.
        EXPECT_NEAR(widget->x(), c.left * dpiX / 1440, 0.5);
        // At 96 dpi a top of 480 twips is exactly 32 pixels. A height of 252 is 16.8, so the
        // widget has 17; the tolerance of half a pixel allows for that rounding.
        EXPECT_NEAR(widget->y(), c.top * dpiY / 1440, 0.5);
        EXPECT_NEAR(widget->width(), c.width * dpiX / 1440, 0.5);
        EXPECT_NEAR(widget->height(), c.height * dpiY / 1440, 0.5);
        // ISO-Code, plot and 3DFACE start disabled, as there is no drawing yet to work on.
        EXPECT_EQ(widget->isEnabled(), c.enabled);
        if (c.tooltip) {
            EXPECT_EQ(widget->toolTip().toStdString(), c.tooltip);
        }
    }
}

// At 96 dpi the client area of 7416 by 6780 twips is 494.4 by 452 pixels.
TEST_F(StartUp, CaptionClientAreaAndThePictureArea) {
    EXPECT_EQ(window->windowTitle().toStdString(), "DXF Orvalia");
    const double dpiX = window->logicalDpiX();
    const double dpiY = window->logicalDpiY();
    EXPECT_NEAR(window->width(), 7416 * dpiX / 1440, 0.5);
    EXPECT_NEAR(window->height(), 6780 * dpiY / 1440, 0.5);

    // The first layout sizes the picture area to the client area below its top.
    const QSize client = window->size();
    const ImageCanvas& canvas = window->Picture();
    EXPECT_EQ(canvas.Left(), 0);
    // The canvas begins 1560 twips down, 104 pixels at 96 dpi, below the rows of controls. With a
    // client height of 452 pixels, 6780 - 1560 = 5220 twips remain for it, or 348 pixels.
    EXPECT_EQ(canvas.Top(), 1560);
    EXPECT_NEAR(canvas.Width(), client.width() * 1440 / dpiX, 0.01);
    // The canvas keeps its size in fractions of twips, so the tolerance is tight; the widget below
    // has whole pixels and gets half a pixel.
    EXPECT_NEAR(canvas.Height(), client.height() * 1440 / dpiY - 1560, 0.01);
    const QWidget* picture = window->findChild<QWidget*>(QStringLiteral("Picture1"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pos(), QPoint(0, static_cast<int>(std::lround(1560 * dpiY / 1440))));
    EXPECT_NEAR(picture->width(), canvas.Width() * dpiX / 1440, 0.5);
    EXPECT_NEAR(picture->height(), canvas.Height() * dpiY / 1440, 0.5);
}

TEST_F(StartUp, TheFirstLayoutShowsTheScaleOfADrawingWithoutExtent) {
    // Before any file the extents are all 0: no ratio is formed and the scale is 1. The other
    // boxes keep their texts.
    EXPECT_EQ(window->State().DisplayScale, 1);
    EXPECT_EQ(Widget(TextBox::TextScaling)->text().toStdString(), "1");
    // The extent boxes hold their own names as text until an analysis fills them with numbers.
    EXPECT_EQ(Widget(TextBox::TextMinX)->text().toStdString(), "MinX");
    EXPECT_EQ(Widget(TextBox::TextMaxY)->text().toStdString(), "MaxY");
}

TEST_F(StartUp, ButtonsShowTheDefaultColourAndTheStatusLineIsRed) {
    for (const Button button : {Button::cmdOpen, Button::CmdGCode, Button::cmdPLOT,
                                Button::cmd3DFACE, Button::cmdCLR, Button::cmdCOPY}) {
        SCOPED_TRACE(ControlName(button).data());
        EXPECT_EQ(window->GetBackColour(button), kDefault);
        // Qt sets this attribute once a widget is given a palette of its own. It must be unset, so
        // the default colour comes from the style and not from a palette that happens to match it.
        EXPECT_FALSE(Widget(button)->testAttribute(Qt::WA_SetPalette));
    }
    EXPECT_EQ(Widget(Label::LabelMessage)->palette().color(QPalette::WindowText),
              QColor(255, 0, 0));
    // A QLabel by default guesses whether its text is rich text. Plain text keeps a message with
    // angle brackets readable as written.
    EXPECT_EQ(Widget(Label::LabelMessage)->textFormat(), Qt::PlainText);
}

// The label shows only the bare name; the tooltip resolves it against the working directory, where
// a relative name is written.
TEST_F(StartUp, TheProgramLabelSaysWhereTheProgramIsWritten) {
    EXPECT_EQ(Widget(Label::LabelGFile)->toolTip(), QDir::current().absoluteFilePath("OUT.ISO"));
}

}  // namespace
}  // namespace orvalia::testing
