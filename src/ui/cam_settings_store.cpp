#include "ui/cam_settings_store.h"

#include <QSettings>

namespace orvalia {

namespace {
const QString kWholeDrawing = QStringLiteral("cam/whole_drawing");
}  // namespace

CamSettings LoadCamSettings() {
    const QSettings stored;
    CamSettings settings;
    if (stored.value(kWholeDrawing, false).toBool()) settings.mode = CamSettings::Mode::Cam;
    return settings;
}

void SaveCamSettings(const CamSettings& settings) {
    QSettings stored;
    stored.setValue(kWholeDrawing, settings.mode == CamSettings::Mode::Cam);
}

}  // namespace orvalia
