#include "Tolva/TolvaApp.h"

#include "Agents/InheritedAgentEnvironment.h"
#include "Files/LocalWorkspaceHost.h"
#include "Platform/TemporaryDirectory.h"
#include "Platform/Termination.h"
#include "Tolva/ExceptionRecorder.h"
#include "Tolva/QuitAlertBox.h"
#include "Tolva/QuitFlow.h"
#include "Tolva/ToolTipDelayStyle.h"
#include "TolvaCore/TolvaLog.h"

#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>

// Models still to come keep their place in this order; each is named where it joins.
TolvaApp::TolvaApp(Platform::UserDefaults& defaults, const Platform::Bundle& bundle)
{
    const bool isTestRun = AppDependencies::isRunningTests();

    // 1. The application delegate is the quit flow's terminate handler (the program installs
    //    it); the files model and the sample voice input join with their models.
    step("delegate");
    // 2. Before anything can start a child.
    InheritedAgentEnvironment::clear();
    step("environment");
    // 3.
    defaults.registerDefaults({{ToolTipDelayStyle::key, 400}});
    step("defaults");
    // 4.
    live_.emplace(bundle, defaults);
    step("dependencies");
    // 5.
    updater_ = std::make_unique<AppUpdater>(info(), bundle, defaults);
    AppUpdater* updater = updater_.get();
    if (Platform::SoftwareUpdater* controller = updater->controller())
        QObject::connect(controller, &Platform::SoftwareUpdater::terminationRequested, controller,
                         [] { Platform::Termination::shared().request(Platform::Termination::Source::user); });
    step("updater");
    // 6.
    if (!isTestRun) {
        ExceptionRecorder::install(paths());
        step("exception recorder");
    }
    // 7.
    contentsBase_ = keepBundleLink(bundle, isTestRun);
    step("resources");
    // 8. Its remote machines, worktree tasks and agent launches are set below.
    projects_ = std::make_unique<ProjectsModel>(live_->dependencies.projectStore, live_->dependencies.projectResolver,
                                                QUrl::fromLocalFile(QDir::homePath()));
    step("projects");
    // 9.
    daemon_ = AppDependencies::makeTerminalDaemon(paths(), usesSampleData(), bundle);
    step("daemon");
    // 10. The terminal registry and its directory hook, 11. the machine store and the remote
    //     machines, 12. the project artwork and 13. the registry's machine hooks join here.
    // 14.
    agents_ = std::make_unique<AgentMonitor>(AppDependencies::hookExecutable(contentsBase_),
                                             Platform::userTemporaryDirectory().value_or(QDir::tempPath()),
                                             daemon_ == nullptr);
    step("agents");
    // 15.
    AgentMonitor* agents = agents_.get();
    launches_ = std::make_shared<AgentLaunches>(AgentLaunches::Wiring{
        .isTestRun = isTestRun,
        .sessionEnvironment = [agents](const QUuid& session) { return agents->sessionEnvironment(session); },
        .storedSession = [projects = projects_.get()](const QUuid& session) { return projects->session(session); },
        .beginResume = [agents](const AgentConversation& conversation,
                                const QUuid& session) { agents->noteResuming(conversation, session); },
        // The agent setup comes later in the order; until then nothing is found.
        .isFound = [this](AgentKind agent) {
            const auto integration = agentSetup_ ? agentSetup_->integration(agent) : std::nullopt;
            return integration && integration->isFound;
        },
    });
    step("launches");
    // 16.
    agents_->setIsRemoteSession([projects = projects_.get()](const QUuid& id) {
        const auto session = projects->session(id);
        const auto project = session ? projects->project(session->projectID) : std::nullopt;
        return project && project->machine.has_value();
    });
    step("remote hooks");
    // The registry's and the machines' remote hooks join here, and 17. the changes monitor.
    // 18. The registry's terminal hooks join here.
    if (!isTestRun) {
        agents_->setOnConversationChange(
            [projects = projects_.get()](const QUuid& session, const std::optional<AgentConversation>& conversation) {
                projects->setAgent(conversation, session);
            });
        step("conversations");
    }
    // 19. The phone layout joins here.
    // 20. The documents model joins here.
    TerminalDaemon* daemon = daemon_.get();
    QuitFlow::setCurrent(std::make_unique<QuitFlow>(
        QuitFlow::Terminals{
            .hasLocalDaemon = [daemon] { return daemon != nullptr; },
            .runningProgramCount = {},
            .canKeepRunningInBackground = {},
            .shutDownDaemon = {},
        },
        QuitFlow::Documents{}, [updater] { return updater->isRelaunchingForUpdate(); },
        [updater] { updater->cancelRelaunch(); },
        QuitFlow::Environment{
            .defaults = &defaults,
            .present = presentQuitAlert,
            .isSystemQuit = [] { return Platform::Termination::shared().isSystemQuit(); },
            .reply = [](bool terminate) { Platform::Termination::shared().reply(terminate); },
        }));
    step("quit flow");
    // 21. Link opening joins here.
    // 22.
    if (daemon_) {
        daemon_->start([agents](const QByteArray& message, bool replayed) { agents->receiveDaemonHook(message, replayed); });
        step("daemon link");
    }
    // 23.
    agentSetup_ = std::make_unique<AgentSetup>(!isTestRun);
    step("agent setup");
    // 24. Phone settings, 25. the account and 26. review notes join here.
    // 27.
    if (!isTestRun && !usesSampleData()) {
        projects_->worktreeTasks.emplace(std::make_shared<LocalWorkspaceHost>(), WorktreeTaskGit::worktreesDirectory());
        step("worktree tasks");
    }
    // 28.
    projects_->launchAgent = [launches = launches_](std::optional<AgentKind> agent, const QString& prompt,
                                                    const std::optional<QString>& setup) {
        return launches->launchAgent(agent, prompt, setup);
    };
    projects_->taskAgents = [launches = launches_] { return launches->taskAgents(); };
    step("project launches");
    // 29.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, agentSetup_.get(),
                     [setup = agentSetup_.get()](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) setup->refreshAll();
                     });
    QObject::connect(&Platform::Termination::shared(), &Platform::Termination::willTerminate, agents_.get(),
                     [agents] {
                         // The remote machines stop here first once they join.
                         agents->setOnConversationChange({});
                         agents->stopListening();
                     });
    step("notifications");
    // 30.-33. Appearance, source control, history, chats and linked Macs join here.
    // 34.
    if (!isTestRun) {
        awakeKeeper_ = std::make_unique<AwakeKeeper>(defaults);
        step("awake keeper");
    }
    // 35.-39. Linked sessions, voice input, device approvals and alerts and the account
    //     refresh join here.
    // 40.
    qCInfo(TolvaLog::app()).noquote()
        << QStringLiteral("启动 %1 %2 (%3)").arg(info().bundleID, info().version, info().build);
    // 41.
    if (usesSampleData())
        qCInfo(TolvaLog::app()).noquote()
            << QStringLiteral("示例数据模式：项目和会话在内存里，不读写 projects.json");
}

TolvaApp::~TolvaApp() {
    // The flow reaches into this start-up's models.
    QuitFlow::setCurrent(nullptr);
}

void TolvaApp::step(const char* name) const {
    qCDebug(TolvaLog::app()) << "start-up:" << name;
}

QString TolvaApp::keepBundleLink(const Platform::Bundle& bundle, bool isTestRun) const {
    const QString contents = QFileInfo(bundle.rootPath()).canonicalFilePath();
    if (isTestRun || usesSampleData()) return contents;
    const auto link = AppBundleLink::update(paths().appLink(), QUrl::fromLocalFile(contents));
    if (!link) return contents;
    const QString base = link->toLocalFile();
    qputenv("GHOSTTY_RESOURCES_DIR", (base + QStringLiteral("/share/tolva/ghostty")).toLocal8Bit());
    return base;
}
