#pragma once

#include "TolvaCore/RemoteMachine.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class RemoteMachineAccess;

// The sheet that adds an ssh machine or edits one. Empty fields fall back to the user's
// ssh configuration when ssh runs.
class MachineEditor final : public QDialog {
    Q_OBJECT
public:
    // The fields as typed.
    struct Fields {
        QString name;
        QString host;
        QString user;
        QString port;
        QString identityFile;
        QString jumpHost;
    };

    MachineEditor(RemoteMachine machine, bool isNew, RemoteMachineAccess& access,
                  std::function<void(const RemoteMachine&)> onSave, QWidget* parent = nullptr);

    // The record the fields make, starting from the original (its id and date stay).
    static RemoteMachine editedMachine(const RemoteMachine& original, const Fields& fields);
    // Return in the host field: moves the user and port typed there into their empty fields.
    static Fields applyDestination(Fields fields);
    // "~/..." for a path in the home folder.
    static QString abbreviatedHome(const QString& path, const QString& home);

    Fields fields() const;
    RemoteMachine editedMachine() const { return editedMachine(original_, fields()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFields(const Fields& fields);
    void refresh();
    void testConnection();
    void save();
    void chooseIdentity();
    void showConfigHosts(const QStringList& hosts);

    RemoteMachine original_;
    bool isNew_;
    RemoteMachineAccess& access_;
    std::function<void(const RemoteMachine&)> onSave_;
    bool isTesting_ = false;

    QLineEdit* name_;
    QLineEdit* host_;
    QLineEdit* user_;
    QLineEdit* port_;
    QLineEdit* identityFile_;
    QLineEdit* jumpHost_;
    QToolButton* configHosts_;
    QLabel* result_;
    QProgressBar* progress_;
    QPushButton* test_;
    QPushButton* confirm_;
};
