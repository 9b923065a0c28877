#pragma once

#include <QAbstractListModel>
#include <QList>

#include <utility>

// A list model whose rows carry an identity. A new list keeps the rows the old one begins and
// ends with and replaces only those between, so views keep their place and a change costs the
// rows it touches; the kept rows repaint with their new values.
template <class Row>
class IdentifiedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const QList<Row>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }

protected:
    template <class Identity>
    void publish(QList<Row> next, Identity identity) {
        qsizetype head = 0;
        while (head < rows_.size() && head < next.size() && identity(rows_[head]) == identity(next[head])) ++head;
        qsizetype tail = 0;
        while (tail < rows_.size() - head && tail < next.size() - head &&
               identity(rows_[rows_.size() - 1 - tail]) == identity(next[next.size() - 1 - tail]))
            ++tail;
        if (rows_.size() - head - tail > 0) {
            beginRemoveRows({}, int(head), int(rows_.size() - tail - 1));
            rows_.remove(head, rows_.size() - head - tail);
            endRemoveRows();
        }
        if (next.size() - head - tail > 0) {
            beginInsertRows({}, int(head), int(next.size() - tail - 1));
            rows_ = std::move(next);
            endInsertRows();
        } else {
            rows_ = std::move(next);
        }
        if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
    }

    QList<Row> rows_;
};
