#pragma once

#include "TolvaCore/RemoteMachine.h"
#include "TolvaUI/Settings/SettingsForm.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class ConnectionDot;
class ConnectionStatusText;
class InterfaceStyle;
class QLabel;
class QMenu;
class QPushButton;
class QuietIconButton;
class RemoteMachines;
class SettingsFormSection;

// One machine of the pane: its state's dot, name, address and status, the action its
// state offers and a menu to edit or remove it.
class MachineRow final : public QWidget {
    Q_OBJECT
public:
    MachineRow(RemoteMachines& machines, RemoteMachine machine, const InterfaceStyle& style, std::function<void()> edit,
               std::function<void()> remove, QWidget* parent = nullptr);

    // "Connect", "Disconnect" or "Try Again".
    static QString actionTitle(const RemoteConnectionState& state);

    const RemoteMachine& machine() const { return machine_; }
    ConnectionDot* dot() const { return dot_; }
    ConnectionStatusText* status() const { return status_; }
    QPushButton* actionButton() const { return action_; }
    QMenu* moreMenu() const { return more_; }

private:
    RemoteConnectionState state() const;
    void refresh();
    void act();

    RemoteMachines& machines_;
    RemoteMachine machine_;
    ConnectionDot* dot_;
    ConnectionStatusText* status_;
    QPushButton* action_;
    QMenu* more_;
};

// The settings page of the ssh machines: each machine with its connection, and buttons to
// import hosts from the ssh configuration and to add one. Removing a machine takes its
// projects with it, after a confirmation that counts them.
class MachinesSettingsPane final : public SettingsForm {
    Q_OBJECT
public:
    // The projects on each machine; left out, a machine has none.
    class Projects {
    public:
        virtual ~Projects() = default;
        virtual int count(const QUuid&) const { return 0; }
        // Returns at once; the owner removes them in its own time.
        virtual void remove(const QUuid&) {}
    };

    // `linkedMacs` (may be none) goes above the machines; the projects outlive the pane.
    MachinesSettingsPane(RemoteMachines& machines, Projects& projects, Platform::UserDefaults& defaults,
                         const InterfaceStyle& style, QWidget* linkedMacs = nullptr, QWidget* parent = nullptr);

    static QString removalTitle(const RemoteMachine& machine);
    static QString removalMessage(int projects);

    QList<MachineRow*> rows() const { return rows_; }
    // "No remote machines yet." while the model has none.
    QLabel* emptyText() const { return emptyText_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* addButton() const { return add_; }

    void openEditor(const RemoteMachine& machine, bool isNew);
    void confirmRemoval(const RemoteMachine& machine);

private:
    void rebuild();
    void showError();

    RemoteMachines& machines_;
    Projects& projects_;
    const InterfaceStyle& style_;
    QPointer<SettingsFormSection> section_;
    QList<MachineRow*> rows_;
    QLabel* emptyText_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* add_ = nullptr;
    bool showsError_ = false;
};
