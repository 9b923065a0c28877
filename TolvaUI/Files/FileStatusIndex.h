#pragma once

#include "TolvaCore/Git/GitRecords.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class InterfaceStyle;

// The git status of each changed file of a project, and of each folder above one the
// most important status found below it. Built once per status reading.
struct FileStatusIndex {
    // Keyed by path relative to the project folder; folders without a trailing slash.
    QHash<QString, GitFileChange::Kind> files;
    QHash<QString, GitFileChange::Kind> folders;

    bool operator==(const FileStatusIndex&) const = default;

    static FileStatusIndex make(const std::optional<GitChanges>& changes);

    // Conflicted 4, deleted 3, modified, renamed, copied and type changes 2, added and untracked 1.
    static int priority(GitFileChange::Kind kind);
    static QColor color(GitFileChange::Kind kind, const InterfaceStyle& style);
};

// Files shown as images, and files previewed by the system's viewer, by lower-case extension.
namespace FileKinds {
const QSet<QString>& imageExtensions();
const QSet<QString>& previewExtensions();
}  // namespace FileKinds

// "+added" in the done colour and "−removed" in the failed colour.
class LineCountLabel final : public QWidget {
    Q_OBJECT
public:
    LineCountLabel(const DiffStat& lines, const InterfaceStyle& style, QWidget* parent = nullptr);

    // The texts shown, each with its colour, for rows that paint the counts themselves.
    static QList<std::pair<QString, QColor>> parts(const DiffStat& lines, const InterfaceStyle& style);
    static QFont font(const QFont& base);
};
