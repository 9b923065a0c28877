#pragma once

#include "TolvaCore/Search/ContentSearch.h"
#include "TolvaUI/Controls/IdentifiedRowsModel.h"

#include <QSet>
#include <QString>

#include <vector>

// What the search tab says about its search.
namespace SearchStatus {
QString hint();
// "1 result in 1 file", "7 results in 1 file", "7 results in 3 files".
QString countText(int matches, int files);
QString truncationNote();
}  // namespace SearchStatus

struct SearchResultsRow {
    enum class Kind { file, match };
    Kind kind = Kind::file;
    qsizetype file = 0;
    qsizetype match = 0;  // match rows
    QString identity;
    bool operator==(const SearchResultsRow&) const = default;
};

// The search's results as the list shows them: each file's row, then, unless it is collapsed,
// one row per match. Rows keep their identity across searches: a new result moves, removes
// and inserts only what changed.
class SearchResultsModel final : public IdentifiedRowsModel<SearchResultsRow> {
    Q_OBJECT
public:
    using Row = SearchResultsRow;

    explicit SearchResultsModel(QObject* parent = nullptr);

    void show(const std::vector<ContentSearchFile>& files, const QSet<QString>& collapsed);
    const std::vector<ContentSearchFile>& files() const { return files_; }
    const Row& row(int index) const { return rows_[index]; }
    const ContentSearchFile& fileOf(const Row& row) const { return files_[size_t(row.file)]; }
    const ContentSearchMatch& matchOf(const Row& row) const { return fileOf(row).matches[size_t(row.match)]; }
    bool isCollapsed(const QString& path) const { return collapsed_.contains(path); }

    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ContentSearchFile> files_;
    QSet<QString> collapsed_;
};
