#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

class EmptyState;
class QLineEdit;
class QListWidget;
class QPushButton;
class RemoteMachineAccess;

// The sheet that adds host aliases of the user's ssh configuration as machines. Aliases that
// already are a machine's host are marked "Added" and can't be picked; ssh takes everything
// else about a machine from the alias's own entry.
class SSHConfigImporter final : public QDialog {
    Q_OBJECT
public:
    explicit SSHConfigImporter(RemoteMachineAccess& machines, QWidget* parent = nullptr);

    // The aliases as read, once the configuration has been.
    const QStringList& aliases() const { return aliases_; }
    // The picked aliases in the configuration's order, hidden ones included.
    QStringList picked() const;
    static QString addTitle(qsizetype picked);

    QLineEdit* filterField() const { return filter_; }
    QListWidget* list() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    EmptyState* emptyState() const { return empty_; }

private:
    void showAliases(const QStringList& aliases);
    void refresh();
    void addPicked();

    QPointer<RemoteMachineAccess> machines_;
    QStringList aliases_;
    QLineEdit* filter_;
    QListWidget* list_;
    EmptyState* empty_;
    QPushButton* cancel_;
    QPushButton* add_;
};
