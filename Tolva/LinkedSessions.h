#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "Projects/Artwork/ProjectArtworks.h"
#include "Remote/LinkedMacs.h"
#include "TolvaCore/Chat/ChatConnection.h"
#include "TolvaCore/Daemon/DaemonClient.h"
#include "Tolva/Window/WindowNeighbours.h"

#include <QHash>
#include <QSet>

// The sessions of the Macs linked to this one as the sidebar and a window show them: each
// Mac's projects and agent sessions as guest sections, stable row ids, the selected linked
// session and what a window needs to show it, the guest terminals and chats of shown
// sessions, and starting sessions there. Everything shown is derived at each read from the
// linked Macs and their daemon clients. Main thread.
class LinkedSessions final : public WindowLinkedSessions {
    Q_OBJECT
public:
    // Guest terminals run `tolvad`; none gives no terminals.
    explicit LinkedSessions(LinkedMacs& macs, std::optional<QString> tolvad = std::nullopt,
                            Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                            QObject* parent = nullptr);
    ~LinkedSessions() override;

    static QString placeholderName();
    // What the user reads when a start fails on the daemon with this word.
    static QString startFailureMessage(const QString& word);
    static QString notConnectedFailure();
    static QString tooOldFailure();
    static QString noAnswerFailure();
    // How often, and how far apart, a started session is looked for before it is selected anyway.
    static constexpr int startChecks = 50;
    static constexpr std::chrono::milliseconds startCheckInterval{100};

    const std::optional<Target>& selection() const override { return selection_; }
    void setSelection(std::optional<Target> target) override;
    std::optional<Presentation> presentation(const Target& target) const override;
    QList<SidebarSection> sections() const override;
    QSet<QUuid> sectionIDs() const override;
    bool isLinked(const QUuid& machine) const override { return macs_.isLinked(machine); }
    std::optional<Target> target(const QUuid& row) const override;
    std::optional<std::optional<Target>> selectItem(const QUuid& row) const override;
    const std::optional<QUuid>& document() const override { return document_; }
    void setDocument(std::optional<QUuid> document) override;
    void refresh() override {}
    bool showsChat(const Target& target) const override { return chatRows_.contains(target.rowID()); }
    void setShowsChat(bool on, const Target& target) override;
    int focusRequest() const override { return focusRequest_; }

    QList<SidebarItem> tabItems(const Target& target) const override;
    TerminalSession* terminal(const Target& target) override;
    ChatConversation& conversation(const Target& target, AgentKind agent, const QString& path,
                                   DaemonClient& client) override;
    void start(const QUuid& project, std::optional<AgentKind> agent, std::optional<QString> directory) override;
    bool canCreateDirectories(const QUuid& machine) const override;
    bool isConnected(const QUuid& machine) const override;
    void reconnect(const QUuid& machine) override { macs_.reconnect(machine); }
    const std::optional<QString>& failure() const override { return failure_; }
    void clearFailure() override { setFailure(std::nullopt); }
    QHash<QUuid, QSet<QUuid>> sessionIDsByMac() const override;
    QList<QUuid> macIDs() const override;
    void prune() override;

    const QSet<QUuid>& chatRows() const { return chatRows_; }

    // The sections of one Mac whose client is ready, without heading.
    QList<SidebarSection> sections(const LinkedMac& mac, const DaemonClient& client) const;
    // A daemon project's sessions in the order they show.
    static std::vector<QUuid> sessionIDs(const DaemonClient::ProjectInfo& project, const DaemonClient& client);
    static Project project(const DaemonClient::ProjectInfo& info, const QUuid& machine);
    // The icons a linked project's Mac shows for it, fetched from that Mac's daemon.
    std::optional<ProjectArtworks::LinkedIcon> linkedIcon(const Project& project) const;

private:
    struct Chat {
        ChatConnection::Weak client;  // the client it was made for
        ChatConversation* conversation;
    };
    struct Located {
        const LinkedMac* mac;
        DaemonClient* client;
        const DaemonClient::Session* session;
        const DaemonClient::ProjectInfo* info;  // none when no daemon project holds the session
    };

    void watchClients();
    void setFailure(std::optional<QString> failure);
    std::optional<Located> locate(const Target& target) const;
    Platform::Task<> created(QPointer<DaemonClient> client, QUuid machine,
                             QFuture<DaemonClient::CreateResult> creating);
    static Project ownProject(const QUuid& machine, QString name, QString path);
    static SidebarItem item(const QUuid& machine, const DaemonClient::Session& session, const Project& project,
                            const DaemonClient::ProjectInfo& info, const DaemonClient& client);

    LinkedMacs& macs_;
    const std::optional<QString> tolvad_;
    Platform::MainExecutor& executor_;
    std::optional<Target> selection_;
    std::optional<QUuid> document_;
    QSet<QUuid> chatRows_;
    int focusRequest_ = 0;
    std::optional<QString> failure_;
    QHash<QUuid, Target> lastViewed_;
    // Each Mac's sections as last read while its client was ready.
    mutable QHash<QUuid, QList<SidebarSection>> lastSections_;
    // Guest terminals and their targets, chats: by row id, children of the model.
    QHash<QUuid, TerminalSession*> terminals_;
    QHash<QUuid, Target> targets_;
    QHash<QUuid, Chat> conversations_;
};
