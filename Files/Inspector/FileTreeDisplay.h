#pragma once

#include "Files/FileTree/FileNode.h"
#include "Files/FileTree/FileTreeModel.h"
#include "TolvaCore/Git/GitRecords.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

// A wish to bring a tree path into view; a new id scrolls again to the same path.
struct FileTreeScroll {
    QString path;
    QUuid id;
    bool operator==(const FileTreeScroll&) const = default;
};

// A line the tree view lists: an entry, or the inline row of an entry being created.
struct FileTreeDisplayRow {
    enum class Kind { node, creating };
    static inline const QString creatingIdentity = QStringLiteral("\u0001new");

    Kind kind = Kind::node;
    FileTreeRow row;           // node
    int depth = 0;             // creating
    bool isDirectory = false;  // creating

    QString identity() const { return kind == Kind::node ? row.node.path : creatingIdentity; }
    bool operator==(const FileTreeDisplayRow&) const = default;
};

// Decisions kept out of the widget so tests can check them without drawing.
namespace FileTreeDisplay {

// The rows with the pending create's row placed under its folder, or first when that folder is
// the root or not listed.
QList<FileTreeDisplayRow> rows(const QList<FileTreeRow>& rows, const std::optional<FileTreeEdit>& editing);

struct Selection {
    QSet<QString> paths;
    std::optional<QString> anchor;
    // A plain click also opens the file or folder.
    bool acts = false;
    bool operator==(const Selection&) const = default;
};
// A click on the path among the listed paths: Ctrl toggles it, Shift selects the range from
// the anchor when both are listed, else the path alone.
Selection click(const QSet<QString>& selection, const std::optional<QString>& anchor, const QString& path,
                Qt::KeyboardModifiers modifiers, const QStringList& listed);

// The first occurrence of each term in the lower-cased name, as (start, length); none when
// lower-casing changes the name's length.
QList<std::pair<qsizetype, qsizetype>> highlights(const QString& name, const QStringList& terms);

// The name's colour: the status colour, else primary, or tertiary for an ignored entry.
enum class Ink { status, primary, tertiary };
Ink nameInk(const std::optional<GitFileChange::Kind>& status, bool isIgnored);

}  // namespace FileTreeDisplay
