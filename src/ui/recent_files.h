#pragma once

#include <QString>
#include <QStringList>

namespace orvalia {

// The File menu's recent drawings, newest first.
inline constexpr qsizetype kRecentFiles = 10;

// `list` with `path` at its front, once, and at most kRecentFiles long.
QStringList WithRecent(QStringList list, const QString& path);

// `list` without the files that are no longer there.
QStringList StillThere(const QStringList& list);

}  // namespace orvalia
