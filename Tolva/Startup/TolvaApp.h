#pragma once

#include "Agents/AgentMonitor.h"
#include "Agents/Setup/AgentSetup.h"
#include "Files/Changes/ChangesMonitor.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/FileTree/FilesModel.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/GitLog/GitHistoryModel.h"
#include "Files/LocalWorkspaceHost.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "Platform/Bundle.h"
#include "Platform/UserDefaults.h"
#include "Platform/Desktop/WakeNotifier.h"
#include "Preferences/AppearanceModel.h"
#include "Projects/Artwork/ProjectArtworks.h"
#include "Projects/ProjectsModel.h"
#include "Remote/LinkedMacs.h"
#include "Remote/RemoteMachines.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Platform/Desktop/Notifications.h"
#include "Platform/Desktop/SecretStore.h"
#include "Platform/Desktop/WebSignIn.h"
#include "Tolva/Account/AccountDeviceAlerts.h"
#include "Tolva/Account/AccountModel.h"
#include "Tolva/Account/DeviceApprovals.h"
#include "Tolva/AgentLaunches.h"
#include "Tolva/Startup/AppDependencies.h"
#include "Tolva/AppUpdater.h"
#include "Tolva/Startup/AwakeKeeper.h"
#include "Tolva/ChatsModel.h"
#include "Tolva/LinkedSessions.h"
#include "Tolva/Phone/PhoneAccount.h"
#include "Tolva/Phone/MobileSettings.h"
#include "Tolva/ReviewSending.h"
#include "TolvaCore/Voice/VoiceInput.h"
#include "TolvaCore/Voice/VoiceRecognizers.h"

#include <QNetworkAccessManager>

#include <QString>

#include <memory>
#include <optional>

// The application's long-lived state. Its constructor is the whole start-up: it cleans
// the environment every child inherits, decides the special modes and where terminals
// run, and makes and connects every model in a fixed order. Main thread only.
class AppAccountMachines;
class AppAgentSessions;
class AppLaunchSource;
class AppQuitHost;
class AppTaskLauncher;
class AppTerminalSource;
class ChangeRerun;

class TolvaApp {
public:
    explicit TolvaApp(Platform::UserDefaults& defaults = Platform::UserDefaults::standard(),
                      const Platform::Bundle& bundle = Platform::Bundle::main());
    ~TolvaApp();
    TolvaApp(const TolvaApp&) = delete;
    TolvaApp& operator=(const TolvaApp&) = delete;

    const AppInfo& info() const { return live_->info; }
    Platform::UserDefaults& defaults() const { return defaults_; }
    const AppPaths& paths() const { return live_->paths; }
    // The project artwork cache, configured at start-up.
    ProjectArtworks& artworks() const { return ProjectArtworks::shared(); }
    bool usesSampleData() const { return live_->usesSampleData; }
    // The install root, or the "app" link to it outside tests and sample data.
    const QString& contentsBase() const { return contentsBase_; }

    ProjectsModel& projects() { return *projects_; }
    AppUpdater& updater() { return *updater_; }
    // None in a test run.
    AwakeKeeper* awakeKeeper() { return awakeKeeper_.get(); }
    AgentMonitor& agents() { return *agents_; }
    AgentLaunches& launches() { return *launches_; }
    AgentSetup& agentSetup() { return *agentSetup_; }
    TerminalSessions& terminals() { return *terminals_; }
    RemoteMachines& machines() { return *machines_; }
    // Which host serves each project.
    const WorkspaceHosts& hosts() const { return hosts_; }
    ChangesMonitor& changes() { return *changes_; }
    SourceControlModel& sourceControl() { return *sourceControl_; }
    GitHistoryModel& history() { return *history_; }
    ChatsModel& chats() { return *chats_; }
    LinkedMacs& linkedMacs() { return *linkedMacs_; }
    // Shared by every main window.
    const std::shared_ptr<LinkedSessions>& linkedSessions() const { return linkedSessions_; }
    const std::shared_ptr<DocumentsModel>& documents() const { return documents_; }
    // Made the first time a window asks for it.
    FilesModel& files();
    AppearanceModel& appearance() { return *appearance_; }
    ReviewDelivery& reviewDelivery() const { return *reviewSending_; }
    MobileSettings& mobile() { return *mobile_; }
    AccountModel& account() { return *account_; }
    Platform::WebSignIn& webSignIn() { return *webSignIn_; }
    // None in a test run and with sample data.
    AccountDeviceAlerts* deviceAlerts() { return deviceAlerts_.get(); }
    // The voice input of the chats; none with sample data.
    VoiceInput* voiceInput() { return usesSampleData() ? nullptr : recordedVoice_.get(); }
    PhoneAccount& phoneAccount() { return *phoneAccount_; }
    PhoneApprovals& phoneApprovals() { return *phoneApprovals_; }
    ReviewNotesModel& reviewNotes() { return *reviewNotes_; }

private:
    void step(const char* name) const;
    // Each model's signals to the models that hear them, one block per sending model.
    void wireUpdater();
    void wireTerminals();
    void wireAgents(bool isTestRun);
    void wireMachines(const QString& daemonExecutable);
    void wireQuitFlow();
    void wireWake();
    void wireApplication();
    void wireAppearance();
    QString keepBundleLink(const Platform::Bundle& bundle, bool isTestRun) const;

    Platform::UserDefaults& defaults_;
    // Made in its place in the order, then kept.
    std::optional<AppDependencies::Live> live_;
    std::unique_ptr<AppUpdater> updater_;
    QString contentsBase_;
    // Outlives the projects, which ask it.
    std::unique_ptr<AppTaskLauncher> taskLauncher_;
    std::unique_ptr<ProjectsModel> projects_;
    // Outlives the agent monitor, which asks it.
    std::unique_ptr<AppAgentSessions> agentSessions_;
    // These outlive the terminals: the daemon link relays hook messages to the agent monitor,
    // and the registry's hooks reach both, until the registry ends.
    std::unique_ptr<AgentMonitor> agents_;
    // Outlives what it serves; each machine model it asks may end before it.
    WorkspaceHosts hosts_{LocalWorkspaceHost::withLoginShell};
    std::unique_ptr<ChangesMonitor> changes_;
    // These outlive the terminals and the launches, which ask them.
    std::unique_ptr<AppLaunchSource> launchSource_;
    std::unique_ptr<AppTerminalSource> terminalSource_;
    std::unique_ptr<TerminalSessions> terminals_;
    // Ends before the terminals: its hooks reach them, and waiting daemon links learn of its end.
    std::unique_ptr<Platform::WakeNotifier> wake_;
    std::unique_ptr<RemoteMachines> machines_;
    std::shared_ptr<AgentLaunches> launches_;
    std::unique_ptr<AgentSetup> agentSetup_;
    std::unique_ptr<ReviewSending> reviewSending_;
    std::unique_ptr<ReviewNotesModel> reviewNotes_;
    std::unique_ptr<AppearanceModel> appearance_;
    std::unique_ptr<SourceControlModel> sourceControl_;
    std::unique_ptr<GitHistoryModel> history_;
    std::unique_ptr<ChatsModel> chats_;
    std::unique_ptr<LinkedMacs> linkedMacs_;
    std::shared_ptr<LinkedSessions> linkedSessions_;
    std::shared_ptr<DocumentsModel> documents_;
    // Outlives the quit flow, which ends first of all.
    std::unique_ptr<AppQuitHost> quitHost_;
    std::unique_ptr<FilesModel> files_;
    std::unique_ptr<AwakeKeeper> awakeKeeper_;
    // These end first: they push into the terminals from what the projects and machines announce.
    std::unique_ptr<ChangeRerun> phoneLayout_;
    std::unique_ptr<MobileSettings> mobile_;
    // Every request to the account's back end goes through it.
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<Platform::MemorySecretStore> memoryKeychain_;
    // Outlives the account, which asks it.
    std::unique_ptr<AppAccountMachines> accountMachines_;
    std::unique_ptr<AccountModel> account_;
    std::unique_ptr<Platform::WebSignIn> webSignIn_;
    std::unique_ptr<RecordingVoiceRecognizer> recognizer_;
    std::unique_ptr<VoiceInput> recordedVoice_;
    std::unique_ptr<DeviceApprovals> deviceApprovals_;
    std::unique_ptr<Platform::Notifications> notifications_;
    std::unique_ptr<AccountDeviceAlerts> deviceAlerts_;
    // The account and the approvals as the phone pane reads them; they end before those.
    std::unique_ptr<PhoneAccount> phoneAccount_;
    std::unique_ptr<PhoneApprovals> phoneApprovals_;
};
