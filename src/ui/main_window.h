#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dxf/main_state.h"
#include "dxf/session.h"
#include "platform/window.h"
#include "ui/dialogs.h"
#include "ui/image_canvas.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStyle;

namespace orvalia {

class CanvasView;

// Main, the program's one window: the controls of the form, wired to the core's commands.
// It holds the module state and the canvas; the commands do the work.
class MainWindow final : public QWidget, public Window {
  public:
    // Without `dialogs` the toolkit's dialogs are used, without `files` the disk.
    explicit MainWindow(std::unique_ptr<Dialogs> dialogs = nullptr,
                        std::unique_ptr<Files> files = nullptr);
    ~MainWindow() override;

    // What the commands need of the window.
    std::string Text(TextBox box) const override;
    void SetText(TextBox box, std::string_view text) override;
    std::string Caption(Label label) const override;
    void SetCaption(Label label, std::string_view text) override;
    BackColour GetBackColour(Button button) const override;
    void SetBackColour(Button button, BackColour colour) override;
    void SetEnabled(Button button, bool enabled) override;
    void ShowMessage(std::string_view text) override;
    void ProcessPendingEvents() override;
    char DecimalSeparator() const override;

    // The Open command for a path that needs no dialog: dropped on the window or given at start.
    void OpenFile(const QString& path);

    // The event handlers. The buttons, Ctrl+O, dropped files and resizing reach them through
    // one gate, so that a command never starts inside another.
    void Form_Load();
    void Form_Resize();
    void cmdOpen_Click();
    void cmdPLOT_Click();
    void CmdGCode_Click();
    void cmd3DFACE_Click();
    void cmdCLR_Click();
    void cmdCOPY_Click();

    const Main& State() const { return state_; }
    ImageCanvas& Picture() { return canvas_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    struct Deferred {
        std::optional<Button> source;
        std::function<void()> command;
    };

    void BuildControls();
    // Runs `command` now, or after the command that is running; a command started by a button
    // is dropped when the button is disabled by the time it would run.
    void Command(std::optional<Button> source, std::function<void()> command);
    void RunDeferred();
    QPushButton* ButtonWidget(Button button) const;
    QLabel* LabelWidget(Label label) const;
    QLineEdit* TextBoxWidget(TextBox box) const;

    Main state_;
    ImageCanvas canvas_;
    std::unique_ptr<Files> files_;
    std::unique_ptr<Dialogs> dialogs_;
    Session session_;

    std::array<QPushButton*, 6> buttons_{};
    std::array<QLabel*, 3> labels_{};
    std::array<QLineEdit*, 5> boxes_{};
    std::array<BackColour, 6> colours_{};
    std::array<std::string, 3> captions_;
    CanvasView* picture_ = nullptr;
    QStyle* buttonStyle_ = nullptr;

    QString lastFolder_;  // where the open-file dialog starts
    bool busy_ = false;
    bool resizePending_ = false;
    std::deque<Deferred> deferred_;
};

}  // namespace orvalia
