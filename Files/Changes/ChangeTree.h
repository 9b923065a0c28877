#pragma once

#include "TolvaCore/Git/GitRecords.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// The rows of a collapsible tree over a repository's changes: up to three group rows
// (conflicts, changes, unversioned files), folder rows when grouped by folder, one row per
// changed file. Ids stay the same for the same item from call to call.
// The state of a checkbox over several changes: all, none or some of them checked.
enum class CheckState { on, off, mixed };

namespace ChangeTree {

enum class Group { conflicts, changes, unversioned };
QString rawValue(Group group);
Group group(GitFileChange::Kind kind);

struct Folder {
    QString name;  // one folder, or a merged chain joined by "/"
    QString path;  // relative to the project folder
    bool operator==(const Folder&) const = default;
};

struct Row {
    std::variant<Group, Folder, LocalChange> kind;
    int depth = 0;
    QStringList files;  // the paths of every change the row stands for
    QString id;
    bool operator==(const Row&) const = default;

    bool isFile() const { return std::holds_alternative<LocalChange>(kind); }
    const LocalChange* change() const { return std::get_if<LocalChange>(&kind); }
};

// The path with the project folder's prefix and its "/" removed; a path outside it whole.
QString relativePath(const QString& path, const QString& prefix);

std::vector<Row> rows(const std::vector<LocalChange>& changes, bool groupsByFolder, const QSet<QString>& collapsed,
                      const QString& prefix);

}  // namespace ChangeTree
