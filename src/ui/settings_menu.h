#pragma once

#include <functional>

#include "commands/cam_settings.h"

class QMenu;
class QAction;

namespace orvalia {

// The Settings menu: the switch to the road that reads the whole drawing, and that road's
// choices. Each change hands the whole of the new settings to `changed`.
class SettingsMenu {
  public:
    SettingsMenu(QMenu& menu, const CamSettings& settings,
                 std::function<void(const CamSettings&)> changed);

    const CamSettings& Settings() const { return settings_; }
    QAction& WholeDrawing() { return *wholeDrawing_; }

  private:
    void Change(const std::function<void(CamSettings&)>& edit);
    void ShowState();

    QMenu& menu_;
    CamSettings settings_;
    std::function<void(const CamSettings&)> changed_;
    QAction* wholeDrawing_ = nullptr;
};

}  // namespace orvalia
