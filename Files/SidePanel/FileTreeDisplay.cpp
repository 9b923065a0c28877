/*
 * Works out what the tree's rows show and how a click changes the selection, as free functions
 * that keep no state. Each takes the present rows, selection or name and returns a new value, so
 * the caller must store what comes back.
 */
#include "Files/SidePanel/FileTreeDisplay.h"

namespace FileTreeDisplay {

// A rename adds no row. For a new entry whose folder is at index 2 with depth 1, the row goes in
// at 3 with depth 2, ahead of the folder's present children.
QList<FileTreeDisplayRow> rows(const QList<FileTreeRow>& rows, const std::optional<FileTreeEdit>& editing) {
    QList<FileTreeDisplayRow> shown;
    shown.reserve(rows.size() + 1);
    for (const FileTreeRow& row : rows) shown.append({FileTreeDisplayRow::Kind::node, row, 0, false});
    if (!editing || editing->kind != FileTreeEdit::Kind::create) return shown;
    qsizetype at = 0;
    int depth = 0;
    if (!editing->parent.isEmpty())
        for (qsizetype index = 0; index < rows.size(); ++index)
            if (rows[index].node.path == editing->parent) {
                at = index + 1;
                depth = rows[index].depth + 1;
                break;
            }
    shown.insert(at, {FileTreeDisplayRow::Kind::creating, {}, depth, editing->isDirectory});
    return shown;
}

Selection click(const QSet<QString>& selection, const std::optional<QString>& anchor, const QString& path,
                Qt::KeyboardModifiers modifiers, const QStringList& listed) {
    if (modifiers & Qt::ControlModifier) {
        QSet<QString> toggled = selection;
        if (!toggled.remove(path)) toggled.insert(path);
        return {toggled, path, false};
    }
    // The range replaces the old selection and keeps the anchor, so a further Shift click measures
    // from the same row, upwards or downwards.
    if ((modifiers & Qt::ShiftModifier) && anchor) {
        const qsizetype from = listed.indexOf(*anchor), to = listed.indexOf(path);
        if (from >= 0 && to >= 0) {
            QSet<QString> range;
            for (qsizetype index = std::min(from, to); index <= std::max(from, to); ++index)
                range.insert(listed[index]);
            return {range, anchor, false};
        }
    }
    return {{path}, path, true};
}

QList<std::pair<qsizetype, qsizetype>> highlights(const QString& name, const QStringList& terms) {
    const QString lowered = name.toLower();
    if (lowered.size() != name.size()) return {};
    QList<std::pair<qsizetype, qsizetype>> ranges;
    for (const QString& term : terms)
        if (const qsizetype at = lowered.indexOf(term); at >= 0 && !term.isEmpty()) ranges.append({at, term.size()});
    return ranges;
}

Ink nameInk(const std::optional<GitFileChange::Kind>& status, bool isIgnored) {
    // A status outranks being ignored.
    if (status) return Ink::status;
    return isIgnored ? Ink::tertiary : Ink::primary;
}

}  // namespace FileTreeDisplay
