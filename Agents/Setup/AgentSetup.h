#pragma once

#include "Agents/Setup/AgentHooksConfig.h"
#include "Agents/Setup/AgentPlugin.h"
#include "Agents/Setup/CodexConfig.h"
#include "Agents/Setup/CodexHookTrust.h"
#include "Agents/Setup/HooksFile.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/RemoteMachine.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class DirectoryWatcher;
class UserDefaults;
}  // namespace Platform

// The application's integration with every agent it knows: reads each agent's file, installs
// or updates our entries while the agent is on and present, removes them when the user turns
// it off, gets Codex to trust them, and publishes one record per agent. An agent installed
// while the application runs gets its entries when its folder appears. Main thread only.
class AgentSetup : public QObject {
    Q_OBJECT

public:
    struct Integration {
        struct State {
            enum class Kind { unreadable, notInstalled, installed };
            Kind kind;
            QString message;  // unreadable: what the user is told
            friend bool operator==(const State&, const State&) = default;
        };
        AgentKind agent;
        bool isEnabled;
        State state;
        bool isFound;
        bool areHooksDisabled;
        bool needsTrust;
        bool usesSharedServer;
        QString path;  // with the home folder as "~"
        friend bool operator==(const Integration&, const Integration&) = default;
    };

    struct Target {
        AgentHooksConfig config;
        HooksFile file;
        std::optional<CodexConfig> codexConfig;
        std::optional<AgentPlugin> plugin;

        static Target hooks(const AgentHooksConfig& config, HooksFile file,
                            std::optional<CodexConfig> codex = std::nullopt);
        static Target ofPlugin(AgentPlugin plugin);
    };

    // Gets the hooks in the file at the path, with the command, trusted; `done` runs once, on
    // the main thread.
    using TrustOperation = std::function<void(const QString& hooksPath, const QString& command,
                                              std::function<void(CodexHookTrust::Outcome)> done)>;

    // The two operations a remote machine's files are reached through; "~/" is its home.
    struct RemoteHookFiles {
        std::function<void(const QString& path, std::function<void(RemoteFileRead)> done)> read;
        std::function<void(const QString& path, const QByteArray& bytes, std::function<void(bool)> done)> write;
    };

    static constexpr QLatin1StringView disabledKey{"disabledAgentIntegrations"};

    // The thirteen targets, in the order the settings list them.
    static QList<Target> defaultTargets(const SetupEnvironment& environment, const QString& home,
                                        const AgentPlugin::Sources& sources);
    // Over the process environment, the user's home, the standard defaults and Codex's own
    // application server.
    explicit AgentSetup(bool managesHooks, QObject* parent = nullptr);
    AgentSetup(QList<Target> targets, Platform::UserDefaults& defaults, bool managesHooks,
               TrustOperation trustCodexHooks, QString home, QObject* parent = nullptr);
    ~AgentSetup() override;

    const QList<Integration>& integrations() const { return integrations_; }
    const QList<Target>& targets() const { return targets_; }
    std::optional<Integration> integration(AgentKind agent) const;
    const std::optional<QString>& error() const { return error_; }
    void clearError();

    void refreshAll();
    void refresh(qsizetype index);
    bool isEnabled(AgentKind agent) const;
    void setEnabled(bool enabled, AgentKind agent);
    void removeIntegration(AgentKind agent);
    void trustCodexHooksIfNeeded();
    static QString message(const AgentPlugin::Failure& failure);

    // Writes current entries for every agent that is on and whose folder the machine has, one
    // file after another; `done` gets the agents whose file was written, in target order.
    void installRemoteHooks(RemoteHookFiles files, std::function<void(QList<AgentKind>)> done);
    static std::optional<QString> remotePath(AgentKind agent);

signals:
    void integrationsChanged();
    void errorChanged();

private:
    void refreshHooks(const Target& target, Integration& record, bool install);
    void refreshTOML(const Target& target, Integration& record, bool install);
    void refreshPlugin(const Target& target, Integration& record, bool install);
    void refreshCodex(const Target& target, Integration& record);
    QStringList disabledAgents() const;
    qsizetype indexOf(AgentKind agent) const;
    struct RemoteRun;
    void installNextRemote(std::shared_ptr<RemoteRun> run);
    // Follows the nearest folder there is on the way to each agent's missing folder.
    void watchMissingFolders();
    void foldersChanged();

    QList<Target> targets_;
    Platform::UserDefaults& defaults_;
    bool managesHooks_;
    TrustOperation trustCodexHooks_;
    QString home_;
    QList<Integration> integrations_;
    std::optional<QString> error_;
    bool trusting_ = false;
    bool trustFailed_ = false;
    // Trust outcomes that arrive after we are gone are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Gone first: no delivery follows.
    std::unique_ptr<Platform::DirectoryWatcher> folders_;
};
