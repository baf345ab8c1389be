#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "commands/cam_settings.h"
#include "commands/navigation.h"
#include "platform/window.h"

namespace orvalia {

// What a pass did, for the status bar.
struct PassReport {
    Button button = Button::cmdPLOT;
    std::string failure;        // empty: the pass succeeded
    std::int64_t entities = 0;  // handed to the pass's handlers
    std::int64_t blocks = 0;    // of the program written, the ISO pass only
    QString program;            // the program's absolute path, the ISO pass only
};

// What the form tells the window around it (its menus and status bar). Every call is made on
// the form's thread; ProgressChanged also while a pass runs, so it must paint without handling
// events.
class FormEvents {
  public:
    virtual ~FormEvents() = default;
    // The drawing point under the mouse, or nullopt when the mouse left the picture.
    virtual void CursorMoved(std::optional<DrawingPoint> point) = 0;
    // The part of the input read, between 0 and 1 (nullopt: not known); Finished hides it.
    virtual void ProgressChanged(std::optional<double> fraction) = 0;
    virtual void ProgressFinished() = 0;
    virtual void PassEnded(const PassReport& report) = 0;
    // The Open command ended on `path`; `opened` says whether the analysis succeeded, `leftOut`
    // what the drawing holds that is not drawn or cut (empty: nothing).
    virtual void DrawingOpened(const QString& path, bool opened, const QString& leftOut) = 0;
    // The form changed the settings itself (the machine dialog before a program).
    virtual void SettingsChanged(const CamSettings& settings) = 0;
};

}  // namespace orvalia
