#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/cam_commands.h"
#include "commands/cam_settings.h"
#include "commands/navigation.h"
#include "dxf/main_state.h"
#include "dxf/session.h"
#include "platform/progress_files.h"
#include "platform/window.h"
#include "ui/dialogs.h"
#include "ui/form_events.h"
#include "ui/image_canvas.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStyle;
class QTimer;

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

    // The window around the form: told about the cursor, progress and what the passes did.
    void SetEvents(FormEvents* events) { events_ = events; }

    // The Settings menu's choices: which road Open and the passes take, and its options.
    // They take effect from the next command on.
    // On that road the program's default name follows the machine profile (OUT.ngc, OUT.nc).
    void SetCamSettings(const CamSettings& settings);
    const CamSettings& CamChoices() const { return cam_; }
    // The drawing Open read last, when it could be read.
    std::optional<QString> OpenedDrawing() const;

    // Commands from outside the form (menus, the status bar), through the same gate as the
    // buttons. Navigation writes the new view into the scale and origin boxes and then clears
    // and plots, as a user would; it needs a drawing to plot.
    void RequestOpenDialog();
    void RequestOpen(const QString& path);
    void RequestClear();
    void ZoomAt(QPointF pixel, double factor);  // the point under `pixel` stays put
    void ZoomBy(double factor);                 // around the picture's centre
    void PanBy(QPointF fromPixel, QPointF toPixel);
    void Fit();  // the analysis's fit of the drawing
    // One wheel step or zoom command scales by this.
    static constexpr double kZoomStep = 1.25;

    // The drawing point the picture shows at a pixel of the picture area.
    DrawingPoint PointAtPixel(QPointF pixel) const;
    // The drawing's file name as the title bar shows it.
    static QString TitleFor(const QString& path);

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
    void WireNavigation();
    // A pass through the commands, then what it did for the window around the form.
    void FormPass(Button button);
    using NavigationStep = std::function<View(const View& shown, float width, float height)>;
    void Navigate(NavigationStep next);
    View ShownView() const;
    CanvasPoint Twips(QPointF pixel) const;
    void ReportProgress(std::uint64_t read, std::optional<std::uint64_t> total);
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
    ProgressFiles progressFiles_;  // the files the commands read, with progress reported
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

    FormEvents* events_ = nullptr;
    NavigationStep pendingNavigation_;  // navigation waiting for the running command
    bool navigationQueued_ = false;     // a plot for it follows the running command
    bool holdsPlot_ = false;            // the picture shows a plot, which a resize draws again
    std::optional<View> shownView_;     // the view the picture was last drawn in
    std::optional<Extents> extents_;    // of the drawing opened last, for the fit
    std::optional<QString> opened_;
    CamSettings cam_;
    CamReport camReport_;
    QTimer* replot_ = nullptr;    // a burst of resizes replots once, when it is over
    QElapsedTimer commandClock_;  // progress shows once a command runs this long
    bool progressShown_ = false;
    qint64 progressPainted_ = 0;  // ms into the command
};

}  // namespace orvalia
