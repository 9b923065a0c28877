#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>

namespace Platform::FileMarks {

// How long after a change a file's times may not yet tell a further change from it: times
// kept in coarse steps (clock ticks, or seconds on some file systems) look the same.
constexpr std::chrono::seconds settling{2};

// A mark of each path's own entry (a link is not followed) that changes with its size, its
// times or the file it names; left out are the paths that are missing and those changed within
// `settled` of now, whose next change could leave the mark as it is. Blocking.
QHash<QString, QByteArray> of(const QStringList& paths, std::chrono::nanoseconds settled = settling);

}  // namespace Platform::FileMarks
