#pragma once

#include <QMainWindow>
#include <memory>

#include "platform/files.h"
#include "ui/dialogs.h"
#include "ui/form_events.h"

class QAction;
class QLabel;
class QMenu;

namespace orvalia {

class MainWindow;
class ProgressIndicator;
class SettingsMenu;

// The program's window as a desktop shows it: the form in the middle, with a menu bar above
// it and a status bar below. The window grows by their heights, so the form's client area,
// its controls and its picture keep the sizes they have alone.
class DesktopWindow final : public QMainWindow, public FormEvents {
  public:
    explicit DesktopWindow(std::unique_ptr<Dialogs> dialogs = nullptr,
                           std::unique_ptr<Files> files = nullptr);
    ~DesktopWindow() override;

    MainWindow& Form() { return *form_; }
    ProgressIndicator& Progress() { return *progress_; }
    QLabel& Coordinates() { return *coordinates_; }
    QLabel& Counts() { return *counts_; }
    QMenu& RecentMenu() { return *recent_; }
    SettingsMenu& Settings() { return *settings_; }

    // FormEvents
    void CursorMoved(std::optional<DrawingPoint> point) override;
    void ProgressChanged(std::optional<double> fraction) override;
    void ProgressFinished() override;
    void PassEnded(const PassReport& report) override;
    void DrawingOpened(const QString& path, bool opened, const QString& leftOut) override;
    void SettingsChanged(const CamSettings& settings) override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenus();
    void BuildStatusBar();
    void FillRecentMenu();
    void ShowAbout();

    MainWindow* form_ = nullptr;
    Dialogs* dialogs_ = nullptr;  // the form's
    QMenu* recent_ = nullptr;
    ProgressIndicator* progress_ = nullptr;
    QLabel* coordinates_ = nullptr;
    QLabel* counts_ = nullptr;
    std::unique_ptr<SettingsMenu> settings_;
};

}  // namespace orvalia
