// orvalia: the window. An optional drawing given as the argument is opened at start, so that a
// file manager can open a drawing with it.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/temporaries.h"
#include "ui/desktop_window.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

constexpr const char* kUsage =
    "usage: orvalia [FILE.dxf]\n"
    "Opens the window, and FILE.dxf in it when given. Ctrl+O opens a drawing, as does\n"
    "dropping one on the window. orvalia-cli runs the same commands without a window.\n";

// For pictures of the window (the README's): message boxes go to stderr, no dialog opens.
class UnattendedDialogs final : public orvalia::Dialogs {
  public:
    std::optional<QString> ChooseFile(QWidget*, const QString&, const QStringList&) override {
        return std::nullopt;
    }
    void ShowMessage(QWidget*, const QString& text) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("orvalia 0.1.0");
            return 0;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs(
            "orvalia: no display to open the window on; orvalia-cli does the same "
            "without one (orvalia-cli --help)\n",
            stderr);
        return 1;
    }

    // A program being written when the window is closed from outside leaves nothing behind.
    orvalia::CleanUpOnSignals();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("orvalia"));
    QApplication::setApplicationName(QStringLiteral("orvalia"));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.orvalia.orvalia")));
    QApplication::setDesktopFileName(QStringLiteral("org.orvalia.orvalia"));

    QString file;
    // Hidden: open FILE, plot it, zoom into its upper left corner as two wheel steps would,
    // point there, save the window as a PNG and quit.
    QString screenshot;
    const QStringList args = QApplication::arguments();  // without the toolkit's own options
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QStringLiteral("--screenshot") && i + 1 < args.size()) {
            screenshot = args[++i];
        } else if (arg.startsWith(u'-') || !file.isEmpty()) {
            std::fprintf(stderr, "orvalia: unexpected %s\n%s", arg.toLocal8Bit().constData(),
                         kUsage);
            return 2;
        } else {
            file = QFileInfo(arg).absoluteFilePath();
        }
    }

    std::unique_ptr<orvalia::Dialogs> dialogs;
    if (!screenshot.isEmpty()) dialogs = std::make_unique<UnattendedDialogs>();
    orvalia::DesktopWindow window(std::move(dialogs));
    orvalia::MainWindow& form = window.Form();
    window.show();
    if (!screenshot.isEmpty()) {
        // Laid out as shown, then opened and plotted as a user would.
        QTimer::singleShot(0, &window, [&] {
            if (!file.isEmpty()) {
                form.OpenFile(file);
                if (auto* plot = form.findChild<QPushButton*>(QStringLiteral("cmdPLOT"))) {
                    plot->click();  // only when the drawing opened
                    const QPointF corner(110, 70);
                    form.ZoomAt(corner,
                                orvalia::MainWindow::kZoomStep * orvalia::MainWindow::kZoomStep);
                    window.CursorMoved(form.PointAtPixel(corner));
                }
            }
            QApplication::exit(window.grab().save(screenshot, "PNG") ? 0 : 1);
        });
    } else if (!file.isEmpty()) {
        // Once the window is up and painted, so that the analysis fits the drawing to the shown
        // canvas and its progress can be seen: a window manager may take a while to map it.
        auto* waiting = new QTimer(&window);
        QElapsedTimer since;
        since.start();
        QObject::connect(waiting, &QTimer::timeout, &window, [&, waiting, since] {
            QWindow* shown = window.windowHandle();
            if (shown && !shown->isExposed() && since.elapsed() < 2000) return;
            waiting->stop();
            waiting->deleteLater();
            window.repaint();
            form.RequestOpen(file);
        });
        waiting->start(20);
    }
    return QApplication::exec();
}
