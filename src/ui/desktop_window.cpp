/*
 * Wraps the form in a desktop window and passes messages both ways. Menu actions call the form,
 * and the form answers through the FormEvents methods, which fill the status bar, the recent files
 * and the stored settings. A change of settings can start on either side: the menu's callback
 * stores it and hands it to the form, while SettingsChanged stores it and shows it in the menu.
 * The window geometry is restored in the constructor and saved on closing.
 */
#include "ui/desktop_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "ui/about.h"
#include "ui/app_settings.h"
#include "ui/cam_settings_store.h"
#include "ui/form_layout.h"
#include "ui/main_window.h"
#include "ui/progress_indicator.h"
#include "ui/recent_files.h"
#include "ui/settings_menu.h"
#include "ui/status_texts.h"

namespace orvalia {

namespace {

QString QText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DesktopWindow::DesktopWindow(std::unique_ptr<Dialogs> dialogs, std::unique_ptr<Files> files) {
    if (!dialogs) dialogs = CreateQtDialogs();
    // The form takes ownership of the dialogs, so the plain pointer is taken before the move; it
    // is good only as long as the form lives.
    dialogs_ = dialogs.get();
    form_ = new MainWindow(std::move(dialogs), std::move(files));
    // Read before setCentralWidget, after which the window's layout decides the form's size.
    const QSize client = form_->size();  // the form's own client area
    setCentralWidget(form_);
    form_->SetEvents(this);
    // The signal reports only later changes, so the title the form already has is copied once by
    // hand.
    setWindowTitle(form_->windowTitle());
    connect(form_, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    BuildMenus();
    BuildStatusBar();

    // The bars take their heights from the window, not from the form.
    const QSize bars(0, menuBar()->sizeHint().height() * !menuBar()->isNativeMenuBar() +
                            statusBar()->sizeHint().height());
    // A native menu bar lies outside the window and counts as 0 high. This size is the default for
    // a first start; stored geometry, applied next, replaces it.
    resize(client + bars);
    const QByteArray geometry = WindowGeometry();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
}

// The base class deletes the child form only after this class's members, settings_ among them, are
// gone, so an event sent from then on would reach a half-destroyed window.
DesktopWindow::~DesktopWindow() {
    form_->SetEvents(nullptr);  // the form outlives this part of the window by a moment
}

void DesktopWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // Ctrl+O belongs to the form, which has it without the menu too; the menu only shows it.
    QAction* open = file->addAction(QStringLiteral("&Open\u2026\tCtrl+O"));
    connect(open, &QAction::triggered, this, [this] { form_->RequestOpenDialog(); });
    recent_ = file->addMenu(QStringLiteral("Open &Recent"));
    recent_->setObjectName(QStringLiteral("recent"));
    connect(recent_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
    // An empty list disables the submenu, and a disabled submenu cannot be opened to emit
    // aboutToShow. The fill here sets the first state, and the one in DrawingOpened enables the
    // submenu again.
    FillRecentMenu();
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));  // not every desktop theme has one
    quit->setShortcutContext(Qt::ApplicationShortcut);
    // Quitting goes through close(), so closeEvent stores the geometry on this way out too.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* fit = view->addAction(QStringLiteral("&Fit"));
    fit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(Qt::Key_F)});
    connect(fit, &QAction::triggered, this, [this] { form_->Fit(); });
    QAction* zoomIn = view->addAction(QStringLiteral("Zoom &In"));
    // On many keyboards plus is Shift and the equals key, so Ctrl with that key alone zooms in as
    // well.
    zoomIn->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(zoomIn, &QAction::triggered, this, [this] { form_->ZoomBy(MainWindow::kZoomStep); });
    QAction* zoomOut = view->addAction(QStringLiteral("Zoom &Out"));
    zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    connect(zoomOut, &QAction::triggered, this,
            [this] { form_->ZoomBy(1 / MainWindow::kZoomStep); });
    view->addSeparator();
    QAction* clear = view->addAction(QStringLiteral("&Clear"));
    connect(clear, &QAction::triggered, this, [this] { form_->RequestClear(); });

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    settings->setObjectName(QStringLiteral("settings"));
    // The stored choices must reach the form first, because the SettingsMenu below is built from
    // form_->CamChoices().
    form_->SetCamSettings(LoadCamSettings());
    SettingsMenu::Questions questions;
    questions.machine = [this](const cam::ProfileChoice& current) {
        return dialogs_->ChooseMachine(this, current, QString(), form_->DecimalSeparator());
    };
    questions.profileFile = [this]() -> std::optional<QString> {
        return dialogs_->ChooseFile(
            this, QString(),
            {QStringLiteral("Machine profiles (*.toml)"), QStringLiteral("All files (*)")});
    };
    settings_ = std::make_unique<SettingsMenu>(
        *settings, form_->CamChoices(), std::move(questions), [this](const CamSettings& next) {
            // Compared before SetCamSettings replaces the form's old mode; afterwards the two
            // would no longer differ.
            const bool road = next.mode != form_->CamChoices().mode;
            SaveCamSettings(next);
            // The form gets the new settings before RequestOpen, so that the drawing is read again
            // under the new mode. A change that leaves the mode alone reads nothing again.
            form_->SetCamSettings(next);
            // The drawing open now was read for the other road: read it again for this one.
            if (road) {
                if (const std::optional<QString> drawing = form_->OpenedDrawing()) {
                    form_->RequestOpen(*drawing);
                }
            }
        });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("&About DXF Orvalia"));
    connect(about, &QAction::triggered, this, [this] { ShowAbout(); });
}

void DesktopWindow::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    progress_ = new ProgressIndicator(bar);
    counts_ = new QLabel(bar);
    counts_->setObjectName(QStringLiteral("counts"));
    coordinates_ = new QLabel(bar);
    coordinates_->setObjectName(QStringLiteral("coordinates"));
    // Room for "X -12345.678  Y -12345.678", so the bar does not jump as the mouse moves.
    coordinates_->setMinimumWidth(coordinates_->fontMetrics().horizontalAdvance(
        QStringLiteral("X -00000.000  Y -00000.000")));
    // Permanent widgets stay visible while showMessage displays a text; ordinary ones would be
    // hidden by it.
    bar->addPermanentWidget(progress_);
    bar->addPermanentWidget(counts_);
    bar->addPermanentWidget(coordinates_);
}

void DesktopWindow::FillRecentMenu() {
    const QStringList files = StillThere(RecentFiles());
    // The stored list is written only when StillThere has changed it, not each time the menu
    // opens.
    if (files != RecentFiles()) SetRecentFiles(files);
    // clear() also deletes the actions the menu owns, and their connections with them, so
    // refilling leaves no duplicates.
    recent_->clear();
    for (const QString& path : files) {
        QAction* action = recent_->addAction(QFileInfo(path).fileName());
        action->setToolTip(path);
        action->setData(path);
        // The path is captured by value, since the list it comes from is gone by the time the user
        // clicks.
        connect(action, &QAction::triggered, this, [this, path] { form_->RequestOpen(path); });
    }
    recent_->setEnabled(!files.isEmpty());
}

void DesktopWindow::ShowAbout() {
    dialogs_->ShowAbout(this, QStringLiteral("About DXF Orvalia"), AboutText());
}

// ---- what the form says -------------------------------------------------------------------

void DesktopWindow::CursorMoved(std::optional<DrawingPoint> point) {
    // Without a point the label is emptied, so no old position stays when the mouse has left the
    // picture.
    coordinates_->setText(point ? QText(CoordinatesText(*point, form_->DecimalSeparator()))
                                : QString());
}

void DesktopWindow::ProgressChanged(std::optional<double> fraction) {
    progress_->Show(fraction);
}

void DesktopWindow::ProgressFinished() {
    progress_->Finish();
}

void DesktopWindow::PassEnded(const PassReport& report) {
    counts_->setText(QText(CountsText(report.entities, report.blocks)));
    if (report.button == Button::CmdGCode) {
        statusBar()->showMessage(
            QText(ProgramText(report.blocks, report.program.toStdString(), report.failure)));
    } else {
        // Messages are shown without a time limit, so the text of an earlier program would
        // otherwise stay beside the counts of this pass.
        statusBar()->clearMessage();
    }
}

void DesktopWindow::DrawingOpened(const QString& path, bool opened, const QString& leftOut) {
    if (leftOut.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(leftOut);
    // A drawing that failed to open is not added to the recent files, but the menu is refilled in
    // both cases.
    if (opened) SetRecentFiles(WithRecent(RecentFiles(), path));
    FillRecentMenu();
}

// The change came from the form, so it is stored and shown in the menu but not handed back to the
// form.
void DesktopWindow::SettingsChanged(const CamSettings& settings) {
    SaveCamSettings(settings);
    settings_->Show(settings);
}

void DesktopWindow::closeEvent(QCloseEvent* event) {
    SetWindowGeometry(saveGeometry());
    QMainWindow::closeEvent(event);
}

}  // namespace orvalia
