#include "ui/cam_settings_store.h"

#include <QSettings>

#include "cam/machine/profile.h"

namespace orvalia {

namespace {
const QString kWholeDrawing = QStringLiteral("cam/whole_drawing");
const QString kProfile = QStringLiteral("cam/profile");
const QString kInch = QStringLiteral("cam/inch");

QString NumberKey(const cam::ProfileNumber& number) {
    return QStringLiteral("cam/numbers/") +
           QString::fromLatin1(number.key.data(), static_cast<qsizetype>(number.key.size()));
}
}  // namespace

CamSettings LoadCamSettings() {
    const QSettings stored;
    CamSettings settings;
    if (stored.value(kWholeDrawing, false).toBool()) settings.mode = CamSettings::Mode::Cam;
    const QString profile = stored.value(kProfile).toString();
    if (!profile.isEmpty()) settings.machine.profile = profile.toStdString();
    settings.machine.inch = stored.value(kInch, false).toBool();
    for (const cam::ProfileNumber& number : cam::ProfileNumbers()) {
        const QVariant value = stored.value(NumberKey(number));
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (value.isValid() && ok && cam::CheckNumber(number, v).empty()) {
            settings.machine.cut.*number.field = v;
        }
    }
    return settings;
}

void SaveCamSettings(const CamSettings& settings) {
    QSettings stored;
    stored.setValue(kWholeDrawing, settings.mode == CamSettings::Mode::Cam);
    stored.setValue(kProfile, QString::fromStdString(settings.machine.profile));
    stored.setValue(kInch, settings.machine.inch);
    for (const cam::ProfileNumber& number : cam::ProfileNumbers()) {
        const std::optional<double>& value = settings.machine.cut.*number.field;
        if (value)
            stored.setValue(NumberKey(number), *value);
        else
            stored.remove(NumberKey(number));
    }
}

}  // namespace orvalia
