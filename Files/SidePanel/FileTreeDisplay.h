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

// The id changes with each request, so asking for the path already scrolled to still scrolls.
struct FileTreeScroll {
    QString path;
    QUuid id;
    bool operator==(const FileTreeScroll&) const = default;
};

// The inline row of a new entry sits among the entries, so both share one row type.
struct FileTreeDisplayRow {
    enum class Kind { node, creating };
    static inline const QString creatingIdentity = QStringLiteral("\u0001new");

    Kind kind = Kind::node;
    FileTreeRow row;           // node
    int depth = 0;             // creating
    bool isDirectory = false;  // creating

    const QString& identity() const { return kind == Kind::node ? row.node.path : creatingIdentity; }
    bool operator==(const FileTreeDisplayRow&) const = default;
};

// Decisions kept out of the widget so tests can check them without drawing.
namespace FileTreeDisplay {

// A new entry's row goes under its folder; with the folder not listed, on top.
QList<FileTreeDisplayRow> rows(const QList<FileTreeRow>& rows, const std::optional<FileTreeEdit>& editing);

struct Selection {
    QSet<QString> paths;
    std::optional<QString> anchor;
    // Set for a plain click, which also opens.
    bool acts = false;
    bool operator==(const Selection&) const = default;
};
// Shift needs the anchor among the listed paths; without it the click selects the path alone.
Selection click(const QSet<QString>& selection, const std::optional<QString>& anchor, const QString& path,
                Qt::KeyboardModifiers modifiers, const QStringList& listed);

// Ranges of the name as (start, length). Found in its lower case, they are only valid when lower
// case keeps the length, so otherwise there are none.
QList<std::pair<qsizetype, qsizetype>> highlights(const QString& name, const QStringList& terms);

enum class Ink { status, primary, tertiary };
Ink nameInk(const std::optional<GitFileChange::Kind>& status, bool isIgnored);

}  // namespace FileTreeDisplay
