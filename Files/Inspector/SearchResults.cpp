/*
 * Words the search's status texts and lists its results as one flat model, a row for each file
 * followed by its matches unless the file is collapsed. Each new set of results is compared with
 * the rows on show, so that only the differing middle is removed and inserted.
 */
#include "Files/Inspector/SearchResults.h"
#include "TolvaUI/Controls/PlainToolTip.h"

namespace SearchStatus {

QString hint() {
    return QObject::tr("Search the files in this folder. Files ignored by Git are skipped.");
}

// A single match can lie in only one file, so the first case ignores the file count. Five matches
// in one file read "5 results in 1 file".
QString countText(int matches, int files) {
    if (matches == 1) return QObject::tr("1 result in 1 file");
    if (files == 1) return QString::number(matches) + QObject::tr(" results in 1 file");
    return QString::number(matches) + QObject::tr(" results in ") + QString::number(files) + QObject::tr(" files");
}

QString truncationNote() {
    return QObject::tr("(showing the first ") + QString::number(ContentSearch::matchLimit) + QObject::tr(")");
}

}  // namespace SearchStatus

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractListModel(parent) {}

// Rows are compared by identity, whose "f:" and "m:" prefixes keep a file from equalling a match.
void SearchResultsModel::show(const std::vector<ContentSearchFile>& files, const QSet<QString>& collapsed) {
    QList<Row> next;
    for (size_t file = 0; file < files.size(); ++file) {
        const ContentSearchFile& shown = files[file];
        next.append({Row::Kind::file, qsizetype(file), 0, QStringLiteral("f:") + shown.path});
        if (collapsed.contains(shown.path)) continue;
        for (size_t match = 0; match < shown.matches.size(); ++match)
            next.append({Row::Kind::match, qsizetype(file), qsizetype(match), QStringLiteral("m:") + shown.matches[match].id()});
    }
    // The rows both lists begin and end with stay; what lies between is replaced.
    qsizetype head = 0;
    while (head < rows_.size() && head < next.size() && rows_[head].identity == next[head].identity) ++head;
    // Bounded by what the head left over, so no row counts in both. From f:a, m:1, m:2, f:b to
    // f:a, m:3, f:b, head and tail are 1: rows 1 to 2 go, then row 1 comes in.
    qsizetype tail = 0;
    while (tail < rows_.size() - head && tail < next.size() - head &&
           rows_[rows_.size() - 1 - tail].identity == next[next.size() - 1 - tail].identity)
        ++tail;
    files_ = files;
    collapsed_ = collapsed;
    if (rows_.size() - head - tail > 0) {
        beginRemoveRows({}, int(head), int(rows_.size() - tail - 1));
        rows_.remove(head, rows_.size() - head - tail);
        endRemoveRows();
    }
    if (next.size() - head - tail > 0) {
        beginInsertRows({}, int(head), int(next.size() - tail - 1));
        rows_ = next;
        endInsertRows();
    }
    // Needed even when nothing was inserted: rows that stayed may now have other file or match
    // positions.
    rows_ = std::move(next);
    // The rows that stayed may show other values (a count, a text): repaint them.
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

// A flat list: rows have no children.
int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& shown = rows_[index.row()];
    if (role == Qt::ToolTipRole)
        return shown.kind == Row::Kind::file ? plainToolTip(fileOf(shown).path)
                                             : tr("Line ") + QString::number(matchOf(shown).location.line);
    if (role == Qt::DisplayRole) return shown.kind == Row::Kind::file ? fileOf(shown).path : matchOf(shown).text;
    return {};
}
