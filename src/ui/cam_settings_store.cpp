/*
 * Saves the cam settings to QSettings and loads them back under the same keys. Loading starts from
 * a default CamSettings and takes the profile, order, direction and cut numbers only where the
 * stored entry can be used. Both functions walk cam::ProfileNumbers, so a number is stored and
 * found by the same table entry.
 */
#include "ui/cam_settings_store.h"

#include <QSettings>

#include "cam/machine/profile.h"

namespace orvalia {

namespace {
const QString kWholeDrawing = QStringLiteral("cam/whole_drawing");
const QString kProfile = QStringLiteral("cam/profile");
const QString kInch = QStringLiteral("cam/inch");
const QString kOrder = QStringLiteral("cam/order");
const QString kDirection = QStringLiteral("cam/direction");

QString NumberKey(const cam::ProfileNumber& number) {
    // The key goes in by pointer and length, so it needs no terminating zero.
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
    // An absent entry sets this to false, whatever the default was.
    settings.machine.inch = stored.value(kInch, false).toBool();
    const std::string order = stored.value(kOrder).toString().toStdString();
    // An entry that does not parse leaves the default order in place; the direction is treated
    // alike.
    if (const std::optional<cam::Order> o = cam::ParseOrder(order)) settings.plan.order = *o;
    const std::string direction = stored.value(kDirection).toString().toStdString();
    if (const std::optional<cam::Direction> d = cam::ParseDirection(direction)) {
        settings.plan.direction = *d;
    }
    for (const cam::ProfileNumber& number : cam::ProfileNumbers()) {
        const QVariant value = stored.value(NumberKey(number));
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (value.isValid() && ok && cam::CheckNumber(number, v).empty()) {
            // The field is a pointer to member, which lets one loop fill the different cut
            // numbers.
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
    const std::string_view order = cam::KeyOf(settings.plan.order);
    const std::string_view direction = cam::KeyOf(settings.plan.direction);
    stored.setValue(kOrder, QString::fromUtf8(order.data(), static_cast<qsizetype>(order.size())));
    stored.setValue(kDirection,
                    QString::fromUtf8(direction.data(), static_cast<qsizetype>(direction.size())));
    for (const cam::ProfileNumber& number : cam::ProfileNumbers()) {
        const std::optional<double>& value = settings.machine.cut.*number.field;
        // An unset number must lose its key, or the value of an earlier save would come back at
        // the next load.
        if (value)
            stored.setValue(NumberKey(number), *value);
        else
            stored.remove(NumberKey(number));
    }
}

}  // namespace orvalia
