// What a desktop user expects beyond the form: Ctrl+O, dropping a drawing on the window, and
// the shape of the dialogs.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include "window_fixture.h"

namespace orvalia::testing {
namespace {

using Desktop = WindowTest;

// A single line from (0, 0) to (10, 5). The tests below write these same bytes under various file
// names, so whether a drop is taken can depend on the name alone.
const std::string kLine =
    Drawing(Pairs({{"0", "LINE"}, {"10", "0"}, {"20", "0"}, {"11", "10"}, {"21", "5"}}));

TEST_F(Desktop, CtrlOStartsTheOpenCommand) {
    // Qt delivers a shortcut only in the active window, so the key press has to wait for
    // activation.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QString path = Write("line.dxf", kLine);
    // Queued before the key press, because the dialog takes its answer while the command runs.
    dialogs->answers.push_back(path);
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs->folders.size(), 1u);
    EXPECT_EQ(window->Caption(Label::LabelFileName), path.toStdString());
    EXPECT_EQ(Status(), "DXF file analysis done");
}

// Drags `path` over the window and drops it there; returns whether the window took it.
bool Drop(MainWindow& window, const QString& path) {
    // Both events hold only a pointer to this data, so it has to outlive the two sends.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    // A refused enter ends the drag: Qt sends no drop to a window that did not accept it, and
    // neither does this helper.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    // Without this turn of the event loop, callers would check the caption and status too early.
    QCoreApplication::processEvents();  // the drawing opens once the drop is over
    return drop.isAccepted();
}

TEST_F(Desktop, ADroppedDrawingOpensWithoutTheDialog) {
    const QString path = Write("line.dxf", kLine);
    EXPECT_TRUE(Drop(*window, path));
    EXPECT_TRUE(dialogs->folders.empty());
    EXPECT_EQ(window->Caption(Label::LabelFileName), path.toStdString());
    EXPECT_EQ(Status(), "DXF file analysis done");
    EXPECT_TRUE(Enabled(Button::cmdPLOT));
    // The dialog then starts in the dropped file's folder.
    Cancel();
    ASSERT_EQ(dialogs->folders.size(), 1u);
    // Canonical paths on both sides, so a temporary folder reached through a symbolic link still
    // compares equal.
    EXPECT_EQ(QDir(dialogs->folders[0]).canonicalPath(), QDir(folder.path()).canonicalPath());
}

TEST_F(Desktop, OnlyDrawingsAreTakenWhenDropped) {
    // One name has another extension, the other has none; the contents are a valid drawing in
    // both.
    for (const char* name : {"picture.png", "notes"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Drop(*window, Write(name, kLine)));
    }
    // The extension matches in capitals too, and .txt counts as a drawing.
    EXPECT_TRUE(Drop(*window, Write("LINE.DXF", kLine)));
    EXPECT_TRUE(Drop(*window, Write("line.txt", kLine)));
    EXPECT_EQ(Status(), "DXF file analysis done");
}

TEST_F(Desktop, OpenFileIsTheOpenCommandWithoutTheDialog) {
    const QString path = Write("line.dxf", kLine);
    window->OpenFile(path);
    EXPECT_TRUE(dialogs->folders.empty());
    EXPECT_EQ(Widget(Label::LabelFileName)->text(), path);
    EXPECT_EQ(Widget(Label::LabelFileName)->toolTip(), path);  // a long path is cut off
    EXPECT_TRUE(Enabled(Button::CmdGCode));
}

TEST(FileDialogFilters, EachDescriptionAndPatternBecomeOneEntry) {
    struct Case {
        const char* list;
        QStringList filters;
    };
    // The pattern after the bar replaces one already in the description: "DXF Files(*.dxf)" with
    // "*.dxf" gives "DXF Files (*.dxf)". "*.*" becomes "*", semicolons become spaces, and a
    // description without a pattern gives no entry.
    const Case cases[] = {
        {"DXF Files(*.dxf)|*.dxf|TXT Files (*.txt)|*.txt|All Files (*.*)|*.*",
         {"DXF Files (*.dxf)", "TXT Files (*.txt)", "All Files (*)"}},
        {"Drawings|*.dxf;*.dwg", {"Drawings (*.dxf *.dwg)"}},
        {"Lonely description", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(FileDialogFilters(c.list), c.filters);
    }
}

TEST(MessageBox, HasItsTextAndOneOkButtonAndNoTitleOfItsOwn) {
    const auto box =
        CreateMessageBox(nullptr, QStringLiteral("2 layer names found: \nA\n<b>B</b>\n"));
    EXPECT_EQ(box->text(), QStringLiteral("2 layer names found: \nA\n<b>B</b>\n"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);  // a layer named <b> is shown as it is
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    // Counts custom buttons too, which standardButtons() does not report.
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_TRUE(box->windowTitle().isEmpty());
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
}

}  // namespace
}  // namespace orvalia::testing
