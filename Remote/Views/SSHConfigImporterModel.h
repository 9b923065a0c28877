#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>

#include <vector>

// The import sheet's aliases, filled in one step, with which are already a machine's host and
// which the user picked. Picks live here, not in a view, so a filter hiding an alias keeps it picked.
class SSHAliasModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int addedRole = Qt::UserRole + 1;
    static constexpr int pickedRole = Qt::UserRole + 2;

    using QAbstractListModel::QAbstractListModel;

    // Shows the aliases; picks of aliases still there and not yet added stay.
    void show(const QStringList& aliases, const QSet<QString>& hosts);
    // Picks the row's alias or lets it go; an added one can't be picked.
    void toggle(int row);
    // The picked aliases in the list's order.
    QStringList picked() const;
    qsizetype pickedCount() const { return picked_.size(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList aliases_;
    std::vector<bool> added_;
    QSet<QString> picked_;
};
