#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "commands/cam_settings.h"

class QMenu;
class QAction;
class QActionGroup;

namespace orvalia {

// The Settings menu: the switch to the road that reads the whole drawing, and that road's
// choices. Each change hands the whole of the new settings to `changed`.
class SettingsMenu {
  public:
    // What the menu asks the user: the machine dialog and a profile file.
    struct Questions {
        std::function<std::optional<cam::ProfileChoice>(const cam::ProfileChoice&)> machine;
        std::function<std::optional<QString>()> profileFile;
    };
    SettingsMenu(QMenu& menu, const CamSettings& settings, Questions questions,
                 std::function<void(const CamSettings&)> changed);

    const CamSettings& Settings() const { return settings_; }
    // The settings as they are now elsewhere (the machine dialog of a pass): shown, not handed on.
    void Show(const CamSettings& settings);

    QAction& WholeDrawing() { return *wholeDrawing_; }
    // The profile items: the built-in profiles, then the profile file when one is chosen.
    std::vector<QAction*> ProfileItems() const;
    QAction& ProfileFile() { return *profileFile_; }
    QAction& MachineNumbers() { return *numbers_; }
    // The toolpath choices: the order of the cuts and the sense of closed contours.
    std::vector<QAction*> OrderItems() const;
    std::vector<QAction*> DirectionItems() const;

  private:
    void Change(const std::function<void(CamSettings&)>& edit);
    void ShowState();
    QAction* AddProfileItem(const QString& name, const QString& tip);
    // A submenu of one choice among `choices`, each setting its value through `set`.
    template <class Value>
    QActionGroup* AddChoices(const QString& title, std::span<const cam::Choice<Value>> choices,
                             void (*set)(CamSettings&, Value));

    QMenu& menu_;
    CamSettings settings_;
    Questions questions_;
    std::function<void(const CamSettings&)> changed_;
    QAction* wholeDrawing_ = nullptr;
    QMenu* profiles_ = nullptr;
    QActionGroup* profileGroup_ = nullptr;
    QAction* fileItem_ = nullptr;  // the chosen profile file, if any
    QAction* profileFile_ = nullptr;
    QAction* numbers_ = nullptr;
    QMenu* toolpath_ = nullptr;
    QActionGroup* orders_ = nullptr;
    QActionGroup* directions_ = nullptr;
};

}  // namespace orvalia
