#pragma once

#include <QByteArray>
#include <QStringList>

namespace orvalia {

// What the window remembers between runs, in the user's settings (QSettings under the
// application's name; tests point QSettings at a temporary folder).
QStringList RecentFiles();
void SetRecentFiles(const QStringList& files);
QByteArray WindowGeometry();
void SetWindowGeometry(const QByteArray& geometry);

}  // namespace orvalia
