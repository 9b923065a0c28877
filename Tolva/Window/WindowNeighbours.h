#pragma once

// What a main window reads of its neighbouring models: open documents, the working-tree
// changes, the git log, source control and the sessions of linked computers. Each is a
// small interface.

#include "Files/Changes/WindowChanges.h"
#include "Files/Documents/WindowDocuments.h"
#include "Files/GitLog/GitLogModels.h"
#include "Files/SourceControl/GitDialog.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "Platform/Async/MainTask.h"
#include "Projects/Sidebar/SidebarSection.h"
#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/MenuValues.h"
#include "TolvaCore/Project.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class ChatConversation;
class TerminalSession;

// Source control and the git log of documents.
class WindowGit : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void present(const GitDialog& dialog) = 0;
    // The model whose open dialog the window shows in its sheet.
    virtual SourceControlModel& model() const = 0;
    virtual void requestCommitFocus(const Project& project) = 0;
    virtual void fetch(const Project& project) = 0;
    // Drops the log of every document not listed.
    virtual void prune(const QSet<QUuid>& documents) = 0;
    // What log documents show, none where the window shows no logs.
    virtual std::optional<GitLogModels> logModels() const { return std::nullopt; }
};

// The sessions of other computers linked to this one.
class WindowLinkedSessions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The id derived from two: a session's row (Mac, session), a linked project (Mac, its daemon's
    // project) or a Mac's own project (Mac, Mac). The same on every run and on every Mac.
    static QUuid rowID(const QUuid& a, const QUuid& b);

    struct Target {
        QUuid machine;
        QUuid session;
        // The stable row id of the target in the sidebar, its tab, guest terminal and chat.
        QUuid rowID() const { return WindowLinkedSessions::rowID(machine, session); }
        bool operator==(const Target&) const = default;
    };
    struct Presentation {
        Project project;
        SidebarItem item;
        QString machineName;
        DaemonClient* client = nullptr;  // the Mac's, owned by the linked Macs
        DaemonClient::Session session;   // as the Mac's daemon reports it
        std::optional<AgentActivity> activity;
        bool isTerminalsGroup = false;
    };

    virtual const std::optional<Target>& selection() const = 0;
    virtual void setSelection(std::optional<Target> target) = 0;
    virtual std::optional<Presentation> presentation(const Target& target) const = 0;
    // The selected session's, none without a selection.
    std::optional<Presentation> selectedPresentation() const {
        const auto& target = selection();
        return target ? presentation(*target) : std::nullopt;
    }
    virtual QList<SidebarSection> sections() const = 0;
    virtual QSet<QUuid> sectionIDs() const = 0;
    virtual bool isLinked(const QUuid& machine) const = 0;
    virtual std::optional<Target> target(const QUuid& row) const = 0;
    // For the row of a linked computer or of its project: whether it is one, and what to show there.
    virtual std::optional<std::optional<Target>> selectItem(const QUuid& row) const = 0;
    virtual const std::optional<QUuid>& document() const = 0;
    virtual void setDocument(std::optional<QUuid> document) = 0;
    // Keeps the linked computers' sessions refreshed while a window shows them.
    virtual void refresh() = 0;
    virtual bool showsChat(const Target& target) const = 0;
    virtual void setShowsChat(bool on, const Target& target) = 0;
    // Rises each time a session is switched to its chat, so its input takes focus.
    virtual int focusRequest() const = 0;

    // The sessions of the target's project on its Mac, as tabs.
    virtual QList<SidebarItem> tabItems(const Target& target) const = 0;
    // The target's guest terminal, made on the first call; none without a daemon executable.
    virtual TerminalSession* terminal(const Target& target) = 0;
    // The target's chat over the Mac's client, made again when the client is a new one.
    virtual ChatConversation& conversation(const Target& target, AgentKind agent, const QString& path,
                                           DaemonClient& client) = 0;
    // Starts an agent, or a shell without one, in a linked project; the outcome arrives as the
    // selection or as the failure.
    virtual void start(const QUuid& project, std::optional<AgentKind> agent, std::optional<QString> directory) = 0;
    virtual bool canCreateDirectories(const QUuid& machine) const = 0;
    // Whether the Mac's daemon client is there and ready.
    virtual bool isConnected(const QUuid& machine) const = 0;
    // Dials a linked Mac again now, unless its client is up.
    virtual void reconnect(const QUuid& machine) = 0;
    // The sentence of the last failed start, until the user has seen it.
    virtual const std::optional<QString>& failure() const = 0;
    virtual void clearFailure() = 0;

    // Each linked Mac's id with the ids of the sessions its daemon lists, and the linked Macs'
    // ids in their order: what the windows follow to drop what has gone.
    virtual QHash<QUuid, QSet<QUuid>> sessionIDsByMac() const = 0;
    virtual QList<QUuid> macIDs() const = 0;
    // Drops the guest terminals, chats and state of ended sessions and removed Macs.
    virtual void prune() = 0;

signals:
    void selectionChanged();
    void sectionsChanged();
    void documentChanged();
    void chatRowsChanged();
    void focusRequestChanged();
    void failureChanged();
    // The guest terminal or chat of this row is about to go; views showing it let go first.
    void releasing(const QUuid& row);
};

// The neighbours of one main window.
struct WindowNeighbours {
    std::shared_ptr<WindowDocuments> documents;
    std::shared_ptr<WindowChanges> changes;
    std::shared_ptr<WindowGit> git;
    std::shared_ptr<WindowLinkedSessions> linked;
};
