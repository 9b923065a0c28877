/*
 * Holds the import list as three stores: the aliases in order, an added flag per row, and the
 * picks by alias text. show replaces the list inside one model reset, toggle changes a pick and
 * announces its row, and picked reads the result. Picks go by text rather than row, so they stay
 * right when the aliases come back in another order.
 */
#include "Remote/Views/SSHConfigImporterModel.h"

void SSHAliasModel::show(const QStringList& aliases, const QSet<QString>& hosts) {
    beginResetModel();
    aliases_ = aliases;
    added_.assign(aliases_.size(), false);
    // Rebuilt rather than pruned in place: a pick whose alias left the list or became added is
    // dropped simply by not being copied.
    QSet<QString> kept;
    for (qsizetype row = 0; row < aliases_.size(); ++row) {
        added_[row] = hosts.contains(aliases_[row]);
        if (!added_[row] && picked_.contains(aliases_[row])) kept.insert(aliases_[row]);
    }
    picked_ = std::move(kept);
    endResetModel();
}

void SSHAliasModel::toggle(int row) {
    if (row < 0 || row >= aliases_.size() || added_[row]) return;
    // remove returns false when the alias was not picked, so one call both tests and unpicks.
    if (!picked_.remove(aliases_[row])) picked_.insert(aliases_[row]);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {pickedRole});
}

QStringList SSHAliasModel::picked() const {
    QStringList picked;
    // Walks the list because a QSet has no order of its own.
    for (const QString& alias : aliases_)
        if (picked_.contains(alias)) picked << alias;
    return picked;
}

int SSHAliasModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(aliases_.size());
}

QVariant SSHAliasModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= aliases_.size()) return {};
    switch (role) {
    case Qt::DisplayRole: return aliases_[index.row()];
    case addedRole: return bool(added_[index.row()]);
    case pickedRole: return picked_.contains(aliases_[index.row()]);
    default: return {};
    }
}

Qt::ItemFlags SSHAliasModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= aliases_.size()) return Qt::NoItemFlags;
    return added_[index.row()] ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
