#pragma once

#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QStringList>

class EmptyState;
class QLineEdit;
class QListView;
class QPushButton;
class QSortFilterProxyModel;
class RemoteMachineAccess;
class SSHAliasModel;

// The sheet that adds host aliases of the user's ssh configuration as machines. Aliases that
// already are a machine's host are marked "Added" and can't be picked; ssh takes everything
// else about a machine from the alias's own entry.
class SSHConfigImporter final : public QDialog {
    Q_OBJECT
public:
    explicit SSHConfigImporter(RemoteMachineAccess& machines, QWidget* parent = nullptr);
    ~SSHConfigImporter() override;

    // The aliases as read, once the configuration has been.
    const QStringList& aliases() const { return aliases_; }
    // The picked aliases in the configuration's order, hidden ones included.
    QStringList picked() const;
    static QString addTitle(qsizetype picked);

    QLineEdit* filterField() const { return filter_; }
    // The list shows the aliases' model through the filter.
    QListView* list() const { return list_; }
    QSortFilterProxyModel* filtered() const { return filtered_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    EmptyState* emptyState() const { return empty_; }

private:
    void showAliases(const QStringList& aliases);
    void refresh();
    void toggle(const QModelIndex& shown);
    void addPicked();

    QPointer<RemoteMachineAccess> machines_;
    QStringList aliases_;
    // The reading of the configuration, cancelled when the sheet ends.
    QFuture<QStringList> reading_;
    SSHAliasModel* model_;
    QSortFilterProxyModel* filtered_;
    QLineEdit* filter_;
    QListView* list_;
    EmptyState* empty_;
    QPushButton* cancel_;
    QPushButton* add_;
};
