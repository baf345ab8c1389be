/*
 * Works on copies of a path list, so the caller has to keep the returned one.
 */
#include "ui/recent_files.h"

#include <QFileInfo>

namespace orvalia {

QStringList WithRecent(QStringList list, const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Duplicates are matched by the absolute path's text, so relative entries already listed stay.
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > kRecentFiles) list.removeLast();
    return list;
}

QStringList StillThere(const QStringList& list) {
    QStringList there;
    for (const QString& path : list) {
        if (QFileInfo(path).isFile()) there << path;
    }
    return there;
}

}  // namespace orvalia
