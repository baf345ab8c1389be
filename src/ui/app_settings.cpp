/*
 * Reads and writes the recent files and the window geometry through a QSettings made for each
 * call, so nothing is cached here.
 */
#include "ui/app_settings.h"

#include <QSettings>

namespace orvalia {

namespace {
const QString kRecent = QStringLiteral("files/recent");
const QString kGeometry = QStringLiteral("window/geometry");
}  // namespace

QStringList RecentFiles() {
    // An absent key yields an empty list.
    return QSettings().value(kRecent).toStringList();
}

void SetRecentFiles(const QStringList& files) {
    QSettings().setValue(kRecent, files);
}

QByteArray WindowGeometry() {
    return QSettings().value(kGeometry).toByteArray();
}

void SetWindowGeometry(const QByteArray& geometry) {
    QSettings().setValue(kGeometry, geometry);
}

}  // namespace orvalia
