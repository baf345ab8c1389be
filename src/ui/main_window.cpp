#include "ui/main_window.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>

#include "commands/cam_commands.h"
#include "commands/commands.h"
#include "dxf/analysis.h"
#include "dxf/display.h"
#include "iso/iso_pass.h"
#include "platform/failure.h"
#include "platform/program_sink.h"
#include "ui/canvas_view.h"
#include "ui/drawing_text.h"
#include "ui/form_layout.h"
#include "view/plot_pass.h"
#include "view/projection_pass.h"

namespace orvalia {

namespace {

template <class E>
std::size_t Index(E value) {
    return static_cast<std::size_t>(value);
}

// A resize replots once the window has kept its size this long: a drag of the frame sends a
// resize for every few pixels.
constexpr int kReplotDelayMs = 300;
// Progress shows only on work that takes longer than this, and is painted at most this often.
constexpr qint64 kProgressDelayMs = 500;
constexpr qint64 kProgressPeriodMs = 40;

QString QText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A file that a user drops to open it: one local file of a kind the open-file dialog lists.
std::optional<QString> DroppedDrawing(const QMimeData* mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return std::nullopt;
    const QUrl url = mime->urls().front();
    if (!url.isLocalFile()) return std::nullopt;
    const QString path = url.toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QStringLiteral("dxf") && suffix != QStringLiteral("txt")) return std::nullopt;
    return path;
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<Dialogs> dialogs, std::unique_ptr<Files> files)
    : canvas_(FormControl(kPictureName).width, FormControl(kPictureName).height),
      files_(files ? std::move(files) : std::make_unique<DiskFiles>()),
      progressFiles_(*files_,
                     [this](std::uint64_t read, std::optional<std::uint64_t> total) {
                         ReportProgress(read, total);
                     }),
      dialogs_(dialogs ? std::move(dialogs) : CreateQtDialogs()),
      session_{state_, *this, canvas_, progressFiles_} {
    setWindowTitle(QText(kCaption));
    setAcceptDrops(true);
    BuildControls();
    resize(TwipsToPixels(kClientWidth, logicalDpiX()), TwipsToPixels(kClientHeight, logicalDpiY()));

    connect(ButtonWidget(Button::cmdOpen), &QPushButton::clicked, this,
            [this] { Command(Button::cmdOpen, [this] { cmdOpen_Click(); }); });
    connect(ButtonWidget(Button::cmdPLOT), &QPushButton::clicked, this,
            [this] { Command(Button::cmdPLOT, [this] { cmdPLOT_Click(); }); });
    connect(ButtonWidget(Button::CmdGCode), &QPushButton::clicked, this,
            [this] { Command(Button::CmdGCode, [this] { CmdGCode_Click(); }); });
    connect(ButtonWidget(Button::cmd3DFACE), &QPushButton::clicked, this,
            [this] { Command(Button::cmd3DFACE, [this] { cmd3DFACE_Click(); }); });
    connect(ButtonWidget(Button::cmdCLR), &QPushButton::clicked, this,
            [this] { Command(Button::cmdCLR, [this] { cmdCLR_Click(); }); });
    connect(ButtonWidget(Button::cmdCOPY), &QPushButton::clicked, this,
            [this] { Command(Button::cmdCOPY, [this] { cmdCOPY_Click(); }); });
    auto* open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, this,
            [this] { Command(Button::cmdOpen, [this] { cmdOpen_Click(); }); });
    WireNavigation();

    Form_Load();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
    // Fusion paints a push button with its palette's button colour, which is how a pass's
    // yellow and green show on every desktop; all buttons share it so that they look alike.
    buttonStyle_ = QStyleFactory::create(QStringLiteral("Fusion"));
    const double dpiX = logicalDpiX();
    const double dpiY = logicalDpiY();
    for (const ControlSpec& control : FormControls()) {
        QWidget* widget = nullptr;
        switch (control.kind) {
            case ControlKind::PushButton: {
                auto* button = new QPushButton(QText(control.text), this);
                if (buttonStyle_) button->setStyle(buttonStyle_);
                button->setAutoDefault(false);
                widget = button;
                break;
            }
            case ControlKind::Label: {
                auto* label = new QLabel(QText(control.text), this);
                label->setTextFormat(Qt::PlainText);
                if (control.red) {
                    QPalette palette = label->palette();
                    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
                    label->setPalette(palette);
                }
                widget = label;
                break;
            }
            case ControlKind::TextBox:
                widget = new QLineEdit(QText(control.text), this);
                break;
            case ControlKind::Picture:
                widget = picture_ = new CanvasView(canvas_, this);
                canvas_.SetGeometry(control.left, control.top, control.width, control.height);
                break;
        }
        widget->setObjectName(QText(control.name));
        widget->setGeometry(TwipsToPixels(control.left, dpiX), TwipsToPixels(control.top, dpiY),
                            TwipsToPixels(control.width, dpiX),
                            TwipsToPixels(control.height, dpiY));
        widget->setEnabled(control.enabled);
        if (!control.tooltip.empty()) widget->setToolTip(QText(control.tooltip));
    }
    for (const Button button : {Button::cmdOpen, Button::CmdGCode, Button::cmdPLOT,
                                Button::cmd3DFACE, Button::cmdCLR, Button::cmdCOPY}) {
        buttons_[Index(button)] = findChild<QPushButton*>(QText(ControlName(button)));
    }
    for (const Label label : {Label::LabelFileName, Label::LabelGFile, Label::LabelMessage}) {
        labels_[Index(label)] = findChild<QLabel*>(QText(ControlName(label)));
        captions_[Index(label)] = std::string(FormControl(ControlName(label)).text);
    }
    for (const TextBox box : {TextBox::TextScaling, TextBox::TextMinX, TextBox::TextMinY,
                              TextBox::TextMaxX, TextBox::TextMaxY}) {
        boxes_[Index(box)] = findChild<QLineEdit*>(QText(ControlName(box)));
    }
    // Children go in the order they came, so the buttons go before the style they use.
    if (buttonStyle_) buttonStyle_->setParent(this);
    // The program is written relative to the current folder: say where that is.
    LabelWidget(Label::LabelGFile)
        ->setToolTip(QFileInfo(QText(captions_[Index(Label::LabelGFile)])).absoluteFilePath());
}

void MainWindow::WireNavigation() {
    picture_->SetNavigation({
        .wheel = [this](QPointF at, double steps) { ZoomAt(at, std::pow(kZoomStep, steps)); },
        .drag = [this](QPointF from, QPointF to) { PanBy(from, to); },
        .hover =
            [this](std::optional<QPointF> at) {
                if (!events_) return;
                events_->CursorMoved(at ? std::optional(PointAtPixel(*at)) : std::nullopt);
            },
    });
    for (const TextBox box : {TextBox::TextScaling, TextBox::TextMinX, TextBox::TextMinY}) {
        connect(TextBoxWidget(box), &QLineEdit::returnPressed, this,
                [this] { Command(Button::cmdPLOT, [this] { FormPass(Button::cmdPLOT); }); });
    }
    replot_ = new QTimer(this);
    replot_->setSingleShot(true);
    replot_->setInterval(kReplotDelayMs);
    connect(replot_, &QTimer::timeout, this, [this] {
        Command(Button::cmdPLOT, [this] {
            if (!holdsPlot_) return;  // cleared meanwhile
            cmdCLR_Click();
            FormPass(Button::cmdPLOT);
        });
    });
}

QPushButton* MainWindow::ButtonWidget(Button button) const {
    return buttons_[Index(button)];
}
QLabel* MainWindow::LabelWidget(Label label) const {
    return labels_[Index(label)];
}
QLineEdit* MainWindow::TextBoxWidget(TextBox box) const {
    return boxes_[Index(box)];
}

// ---- what the commands need of the window -------------------------------------------------

std::string MainWindow::Text(TextBox box) const {
    return TextBoxWidget(box)->text().toStdString();
}

void MainWindow::SetText(TextBox box, std::string_view text) {
    QLineEdit* widget = TextBoxWidget(box);
    widget->setText(QText(text));
    // A box shows its text from the first character on, sign and leading digits included; the
    // toolkit would leave the cursor, and the view, at its end.
    widget->setCursorPosition(0);
}

std::string MainWindow::Caption(Label label) const {
    return captions_[Index(label)];
}

void MainWindow::SetCaption(Label label, std::string_view text) {
    captions_[Index(label)] = std::string(text);
    QLabel* widget = LabelWidget(label);
    // A path may hold any byte: its control bytes are shown escaped. Failures quote the drawing
    // escaped already.
    const QString whole = DrawingText(label == Label::LabelFileName ? Shown(text) : text);
    // A path, or the reason of a failure, is often longer than its label: the status line ends
    // in "..." and its tooltip holds the whole text.
    const bool cut = widget->fontMetrics().horizontalAdvance(whole) > widget->width();
    widget->setText(label == Label::LabelMessage && cut
                        ? widget->fontMetrics().elidedText(whole, Qt::ElideRight, widget->width())
                        : whole);
    if (label == Label::LabelFileName || label == Label::LabelMessage) {
        widget->setToolTip(label == Label::LabelFileName || cut ? whole : QString());
    }
}

BackColour MainWindow::GetBackColour(Button button) const {
    return colours_[Index(button)];
}

void MainWindow::SetBackColour(Button button, BackColour colour) {
    colours_[Index(button)] = colour;
    QPushButton* widget = ButtonWidget(button);
    if (!colour) {
        widget->setPalette(QPalette());  // inherit: the toolkit's default again
        return;
    }
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Button, QColor(colour->red, colour->green, colour->blue));
    palette.setColor(QPalette::ButtonText, Qt::black);  // readable under a dark theme too
    widget->setPalette(palette);
}

void MainWindow::SetEnabled(Button button, bool enabled) {
    ButtonWidget(button)->setEnabled(enabled);
}

void MainWindow::ShowMessage(std::string_view text) {
    // The reading is over by the time a command has something to say.
    if (progressShown_ && events_) {
        events_->ProgressFinished();
        progressShown_ = false;
    }
    QString shown = DrawingText(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    dialogs_->ShowMessage(this, shown);
}

void MainWindow::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

char MainWindow::DecimalSeparator() const {
    // The core turns only a comma back into a point; any other separator would not read back.
    return QLocale().decimalPoint() == QStringLiteral(",") ? ',' : '.';
}

// ---- the command gate ---------------------------------------------------------------------

void MainWindow::Command(std::optional<Button> source, std::function<void()> command) {
    if (busy_) {
        // A command runs to its end; what the user did meanwhile (a second click let through
        // while a pass handles its pending events) follows it, never runs inside it.
        deferred_.push_back({source, std::move(command)});
        return;
    }
    if (source && !ButtonWidget(*source)->isEnabled()) return;
    busy_ = true;
    commandClock_.start();
    progressShown_ = false;
    try {
        command();
    } catch (const std::exception& failure) {
        SetEnabled(Button::cmdOpen, true);
        SetCaption(Label::LabelMessage, FailureReason(failure));
    }
    busy_ = false;
    if (progressShown_ && events_) events_->ProgressFinished();
    picture_->update();  // the commands draw on the canvas behind the view's back
    if (resizePending_) {
        resizePending_ = false;
        Form_Resize();
    }
    if (!deferred_.empty()) {
        QMetaObject::invokeMethod(
            this, [this] { RunDeferred(); }, Qt::QueuedConnection);
    }
}

void MainWindow::RunDeferred() {
    if (busy_ || deferred_.empty()) return;
    Deferred next = std::move(deferred_.front());
    deferred_.pop_front();
    Command(next.source, std::move(next.command));
}

// ---- the handlers -------------------------------------------------------------------------

void MainWindow::Form_Load() {
    state_.DisplayScale = 1;
    state_.MinX = state_.MaxX = state_.MinY = state_.MaxY = 0;
}

void MainWindow::Form_Resize() {
    const double dpiX = logicalDpiX();
    const double dpiY = logicalDpiY();
    const QSize client = size();
    const float left = canvas_.Left();
    const float top = canvas_.Top();
    const CanvasSize size =
        CanvasSizeForWindow(left, top, static_cast<float>(PixelsToTwips(client.width(), dpiX)),
                            static_cast<float>(PixelsToTwips(client.height(), dpiY)));
    canvas_.SetGeometry(left, top, size.width, size.height);
    picture_->setGeometry(TwipsToPixels(left, dpiX), TwipsToPixels(top, dpiY),
                          TwipsToPixels(size.width, dpiX), TwipsToPixels(size.height, dpiY));
    FitDisplayScale(state_, size.width, size.height, ScaleRounding::Down);
    SetText(TextBox::TextScaling, DisplayValue(state_.DisplayScale, DecimalSeparator()));
}

void MainWindow::cmdOpen_Click() {
    const std::optional<QString> path =
        dialogs_->ChooseFile(this, lastFolder_, FileDialogFilters(kOpenFilter));
    if (!path) {  // cancelling is a failure that changes nothing else
        SetEnabled(Button::cmdOpen, true);
        SetCaption(Label::LabelMessage, "file error");
        return;
    }
    OpenFile(*path);
}

void MainWindow::OpenFile(const QString& path) {
    lastFolder_ = QFileInfo(path).absolutePath();
    commandClock_.start();  // not counting the time the user spent in the dialog
    const std::string file = QFile::encodeName(path).toStdString();
    camReport_ = {};
    const std::string failure = cam_.mode == CamSettings::Mode::Cam
                                    ? CamOpenDrawing(session_, file, cam_, &camReport_)
                                    : OpenDrawing(session_, file);
    holdsPlot_ = false;  // a resize would plot the new drawing over the old one
    shownView_.reset();
    pendingNavigation_ = nullptr;  // steps in the old drawing's view
    navigationQueued_ = false;
    if (failure.empty()) {
        extents_ = ExtentsOf(state_);
        opened_ = path;
        setWindowTitle(TitleFor(path));
    } else {
        extents_.reset();
        opened_.reset();
        setWindowTitle(QText(kCaption));
        // The status line says "file error"; what went wrong is there for who points at it.
        LabelWidget(Label::LabelMessage)->setToolTip(DrawingText(failure));
    }
    if (events_) events_->DrawingOpened(path, failure.empty(), QText(camReport_.LeftOut()));
}

void MainWindow::cmdPLOT_Click() {
    FormPass(Button::cmdPLOT);
}

void MainWindow::CmdGCode_Click() {
    if (cam_.mode == CamSettings::Mode::Cam) {
        // A profile without its feed, depth or power cannot write a program: ask for them.
        if (const std::string problem = CamProfileProblem(cam_); !problem.empty()) {
            const std::optional<cam::ProfileChoice> choice =
                dialogs_->ChooseMachine(this, cam_.machine, QText(problem), DecimalSeparator());
            if (!choice) {
                SetCaption(Label::LabelMessage, PassFailureStatus(Button::CmdGCode, problem));
                return;
            }
            CamSettings next = cam_;
            next.machine = *choice;
            SetCamSettings(next);
            if (events_) events_->SettingsChanged(cam_);
        }
    }
    FormPass(Button::CmdGCode);
}

void MainWindow::cmd3DFACE_Click() {
    FormPass(Button::cmd3DFACE);
}

void MainWindow::FormPass(Button button) {
    std::string failure;
    std::int64_t entities = 0;
    if (cam_.mode == CamSettings::Mode::Cam) {
        camReport_ = {};
        const CamPass pass = button == Button::cmdPLOT    ? CamPass::Plot
                             : button == Button::CmdGCode ? CamPass::Iso
                                                          : CamPass::Faces;
        failure = RunCamPass(session_, pass, cam_, &camReport_);
        for (const auto& [kind, count] : camReport_.entities) entities += count;
    } else {
        failure = RunPass(session_, button,
                          button == Button::cmdPLOT    ? orvalia::cmdPLOT_Click
                          : button == Button::CmdGCode ? orvalia::CmdGCode_Click
                                                       : orvalia::cmd3DFACE_Click);
        entities = session_.entities;
    }
    if (failure.empty()) {
        // The ISO pass draws what the plot draws; the projections are another picture.
        if (button == Button::cmdPLOT) holdsPlot_ = true;
        if (button == Button::cmd3DFACE) holdsPlot_ = false;
        if (button != Button::cmd3DFACE) shownView_ = ViewOf(state_, canvas_.Height());
    } else if (button != Button::CmdGCode) {
        holdsPlot_ = false;  // half a picture, and the same failure again on a replot
    }
    if (!events_) return;
    PassReport report{button, failure, failure.empty() ? entities : 0, 0, {}};
    if (button == Button::CmdGCode) {
        if (failure.empty()) report.blocks = progressFiles_.CommittedLines().value_or(0);
        report.program =
            QFileInfo(QFile::decodeName(QByteArray::fromStdString(Caption(Label::LabelGFile))))
                .absoluteFilePath();
    }
    events_->PassEnded(report);
}

void MainWindow::cmdCLR_Click() {
    canvas_.ClearCanvas();
    holdsPlot_ = false;
    picture_->update();
}

// ---- navigation and the commands of the window around the form ----------------------------

QString MainWindow::TitleFor(const QString& path) {
    return QText(kCaption) + QStringLiteral(" \u2014 ") + QFileInfo(path).fileName();
}

namespace {
// The program's name when the user names none, on each road.
std::string DefaultProgram(const CamSettings& settings) {
    return settings.mode == CamSettings::Mode::Cam ? CamProgramFile(settings)
                                                   : std::string(FormControl("LabelGFile").text);
}
}  // namespace

void MainWindow::SetCamSettings(const CamSettings& settings) {
    const std::string before = DefaultProgram(cam_);
    const std::string after = DefaultProgram(settings);
    cam_ = settings;
    // A name the user gave stays; the default name follows the profile.
    if (Caption(Label::LabelGFile) == before && after != before) {
        SetCaption(Label::LabelGFile, after);
        LabelWidget(Label::LabelGFile)->setToolTip(QFileInfo(QText(after)).absoluteFilePath());
    }
}

std::optional<QString> MainWindow::OpenedDrawing() const {
    return opened_;
}

void MainWindow::RequestOpenDialog() {
    Command(Button::cmdOpen, [this] { cmdOpen_Click(); });
}

void MainWindow::RequestOpen(const QString& path) {
    Command(Button::cmdOpen, [this, path] { OpenFile(path); });
}

void MainWindow::RequestClear() {
    Command(Button::cmdCLR, [this] { cmdCLR_Click(); });
}

CanvasPoint MainWindow::Twips(QPointF pixel) const {
    return {PixelsToTwips(pixel.x(), picture_->logicalDpiX()),
            PixelsToTwips(pixel.y(), picture_->logicalDpiY())};
}

View MainWindow::ShownView() const {
    return shownView_ ? *shownView_ : ViewOf(state_, canvas_.Height());
}

DrawingPoint MainWindow::PointAtPixel(QPointF pixel) const {
    return PointAt(ShownView(), Twips(pixel));
}

void MainWindow::Navigate(NavigationStep next) {
    // Steps that arrive while a command runs (a wheel turned during a long plot) add up to one
    // view and one plot after it, not one plot each.
    if (pendingNavigation_) {
        pendingNavigation_ = [first = std::move(pendingNavigation_), next = std::move(next)](
                                 const View& shown, float width, float height) {
            return next(first(shown, width, height), width, height);
        };
    } else {
        pendingNavigation_ = std::move(next);
    }
    auto run = [this] {
        navigationQueued_ = false;
        const NavigationStep step = std::move(pendingNavigation_);
        pendingNavigation_ = nullptr;
        if (!step) return;  // taken by a later step that ran first
        ShowView(*this, step(ShownView(), canvas_.Width(), canvas_.Height()));
        cmdCLR_Click();
        FormPass(Button::cmdPLOT);
    };
    if (busy_) {
        if (!navigationQueued_) {
            navigationQueued_ = true;
            Command(Button::cmdPLOT, run);
        }
        return;
    }
    Command(Button::cmdPLOT, run);
    // Not run for want of a drawing to plot: nothing waits. (Steps of a pass that the command
    // ran have queued their own plot meanwhile.)
    if (!navigationQueued_) pendingNavigation_ = nullptr;
}

void MainWindow::ZoomAt(QPointF pixel, double factor) {
    const CanvasPoint at = Twips(pixel);
    Navigate([at, factor](const View& shown, float, float height) {
        return ZoomedAbout(shown, at, factor, height);
    });
}

void MainWindow::ZoomBy(double factor) {
    Navigate([factor](const View& shown, float width, float height) {
        return ZoomedAbout(shown, {width / 2.0, height / 2.0}, factor, height);
    });
}

void MainWindow::PanBy(QPointF fromPixel, QPointF toPixel) {
    const CanvasPoint from = Twips(fromPixel);
    const CanvasPoint to = Twips(toPixel);
    Navigate([from, to](const View& shown, float, float height) {
        return Panned(shown, from, to, height);
    });
}

void MainWindow::Fit() {
    Navigate([this](const View&, float width, float height) {
        return Fitted(extents_ ? *extents_ : ExtentsOf(state_), width, height);
    });
}

void MainWindow::ReportProgress(std::uint64_t read, std::optional<std::uint64_t> total) {
    if (!busy_ || !events_) return;
    const qint64 ms = commandClock_.elapsed();
    if (ms < kProgressDelayMs) return;
    if (progressShown_ && ms - progressPainted_ < kProgressPeriodMs) return;
    progressShown_ = true;
    progressPainted_ = ms;
    std::optional<double> fraction;
    if (total && *total > 0) {
        fraction = std::min(1.0, static_cast<double>(read) / static_cast<double>(*total));
    }
    events_->ProgressChanged(fraction);
}

void MainWindow::cmdCOPY_Click() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(canvas_.Image());
}

// ---- window events ------------------------------------------------------------------------

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (busy_)
        resizePending_ = true;  // laid out when the running command ends
    else
        Form_Resize();
    if (holdsPlot_) replot_->start();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedDrawing(event->mimeData()) && ButtonWidget(Button::cmdOpen)->isEnabled()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = DroppedDrawing(event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    // Opened once the drop is over, so that the file manager is not kept waiting.
    QMetaObject::invokeMethod(
        this, [this, file = *path] { Command(Button::cmdOpen, [this, file] { OpenFile(file); }); },
        Qt::QueuedConnection);
}

}  // namespace orvalia
