/*
 * Turns the matches of a search, grouped by file, into one flat list of rows, and words the status
 * texts about it. show() publishes rows that hold only indexes into the file list it stores, and
 * data() follows them back for text and tooltip. Rows and files therefore have to be replaced
 * together.
 */
#include "Files/SidePanel/SearchResults.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaCore/VisibleName.h"

namespace SearchStatus {

QString hint() { return QObject::tr("Search the files in this folder. Files ignored by Git are skipped."); }

QString countText(int matches, int files) {
    // A single match lies in a single file, so files isn't read here.
    if (matches == 1) return QObject::tr("1 result in 1 file");
    if (files == 1) return QString::number(matches) + QObject::tr(" results in 1 file");
    return QString::number(matches) + QObject::tr(" results in ") + QString::number(files) + QObject::tr(" files");
}

QString truncationNote() {
    return QObject::tr("(showing the first ") + QString::number(ContentSearch::matchLimit) + QObject::tr(")");
}

}  // namespace SearchStatus

SearchResultsModel::SearchResultsModel(QObject* parent) : IdentifiedRowsModel(parent) {}

void SearchResultsModel::show(const std::vector<ContentSearchFile>& files, const QSet<QString>& collapsed) {
    QList<Row> next;
    for (size_t file = 0; file < files.size(); ++file) {
        const ContentSearchFile& shown = files[file];
        // The prefixes keep a file's identity apart from a match's, even where path and match id
        // are the same text.
        next.append({Row::Kind::file, qsizetype(file), 0, QStringLiteral("f:") + shown.path});
        // A collapsed file keeps its own row: files with 2 and 4 matches, the first collapsed,
        // give 1 + 5 = 6 rows.
        if (collapsed.contains(shown.path)) continue;
        for (size_t match = 0; match < shown.matches.size(); ++match)
            next.append({Row::Kind::match, qsizetype(file), qsizetype(match),
                         QStringLiteral("m:") + shown.matches[match].id()});
    }
    files_ = files;
    collapsed_ = collapsed;
    publish(std::move(next), [](const Row& row) -> const QString& { return row.identity; });
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& shown = rows_[index.row()];
    if (role == Qt::ToolTipRole)
        return shown.kind == Row::Kind::file ? plainToolTip(visibleName(fileOf(shown).path))
                                             : tr("Line ") + QString::number(matchOf(shown).location.line);
    if (role == Qt::DisplayRole)
        return shown.kind == Row::Kind::file ? visibleName(fileOf(shown).path) : matchOf(shown).text;
    return {};
}
