#pragma once

#include "commands/cam_settings.h"

namespace orvalia {

// The Settings menu's choices as the user left them (QSettings, group "cam"). A value that is
// missing or no longer valid gives the default.
CamSettings LoadCamSettings();
void SaveCamSettings(const CamSettings& settings);

}  // namespace orvalia
