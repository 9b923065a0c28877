/*
 * Starts the application in numbered steps inside the constructor, then joins the models with
 * signals in the wire functions. A step relies on objects made by earlier ones, many of which it
 * keeps by reference, so moving one can leave it with a null pointer. Where two models need each
 * other, a small adapter such as taskLauncher_, terminalSource_ or launchSource_ is made first and
 * given the later model through a setter. Test runs and sample data skip or replace the steps that
 * would touch the user's files, secrets or desktop. The destructor detaches the quit flow before
 * the models go.
 */
#include "Tolva/Startup/TolvaApp.h"

#include "Agents/InheritedAgentEnvironment.h"
#include "Files/LocalWorkspaceHost.h"
#include "Files/ReviewNotes/ReviewNotesAlert.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/HostName.h"
#include "Platform/Files/TemporaryDirectory.h"
#include "Remote/LinkedIdentity.h"
#include "Remote/RemoteConnection.h"
#include "Platform/Process/Termination.h"
#include "Terminal/Surface/TerminalRuntime.h"
#include "Tolva/Startup/AppAccountMachines.h"
#include "Tolva/Startup/AppAgentSessions.h"
#include "Tolva/Startup/AppLaunchSource.h"
#include "Tolva/Startup/AppQuitHost.h"
#include "Tolva/Startup/AppTaskLauncher.h"
#include "Tolva/Startup/AppTerminalSource.h"
#include "Tolva/Startup/ExceptionRecorder.h"
#include "Tolva/QuitFlow.h"
#include "Tolva/Startup/RemoteMachineWiring.h"
#include "Tolva/SessionLinks.h"
#include "Tolva/Phone/AccountForPhones.h"
#include "Tolva/Phone/ChangeRerun.h"
#include "Tolva/Phone/PhoneLayout.h"
#include "Tolva/Startup/ToolTipDelayStyle.h"
#include "TolvaCore/TolvaLog.h"
#include "TolvaUI/Links/ExternalLink.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSysInfo>
#include <QUuid>

// Models still to come keep their place in this order; each is named where it joins.
TolvaApp::TolvaApp(Platform::UserDefaults& defaults, const Platform::Bundle& bundle) : defaults_(defaults) {
    // A test run and sample data are separate modes, and the steps below check one or both. The
    // exception recorder, for example, is left out of a test run but installed with sample data,
    // while the worktree tasks are left out of both.
    const bool isTestRun = AppDependencies::isRunningTests();

    // 1. The application delegate is the quit flow's terminate handler (the program installs
    //    it); the files model is made on first use (files()); the sample voice input joins
    //    with its model.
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
    step("updater");
    // 6.
    if (!isTestRun) {
        // Replaces the process-wide exception preprocessor and writes into the application's
        // folder, so a test run does without it.
        ExceptionRecorder::install(paths());
        step("exception recorder");
    }
    // 7.
    contentsBase_ = keepBundleLink(bundle, isTestRun);
    // contentsBase_ is needed in step 14, where the agent monitor gets the path of its hook
    // executable from it.
    step("resources");
    // 8. Its remote machines, worktree tasks and agent launches are set below.
    taskLauncher_ = std::make_unique<AppTaskLauncher>();
    // The launcher is passed in before it can launch anything: it gets its launches in step 28,
    // when the models behind them exist.
    projects_ = std::make_unique<ProjectsModel>(live_->dependencies.projectStore, live_->dependencies.projectResolver,
                                                QUrl::fromLocalFile(QDir::homePath()), *taskLauncher_);
    step("projects");
    // 9.
    const auto [daemon, whyInside] = AppDependencies::makeTerminalDaemon(paths(), usesSampleData(), bundle);
    step("daemon");
    // 10.
    terminalSource_ = std::make_unique<AppTerminalSource>(*projects_);
    // The daemon may be null, in which case whyInside carries the notice for the user, the agent
    // monitor is told so in step 14 and step 22 does nothing. When there is one, it is handed over
    // here but not started, because the receiver of its messages, agents_, doesn't exist yet.
    terminals_ = std::make_unique<TerminalSessions>(daemon, Platform::MainExecutor::main(), *terminalSource_);
    terminals_->setInsideNotice(whyInside);
    step("terminals");
    // 11. A test run touches neither the stored machines nor the system bus.
    if (!isTestRun)
        wake_ = std::make_unique<Platform::WakeNotifier>(QDBusConnection::systemBus(), TolvaLog::terminal());
    machines_ = std::make_unique<RemoteMachines>(
        isTestRun ? std::make_shared<InMemoryMachineStore>() : live_->dependencies.machineStore,
        paths().supportDirectory.toLocalFile() + QStringLiteral("/remote"), info().bundleID,
        [payload = RemotePayload(bundle.resourcesPath())](const RemoteMachine& machine, const QString& bundleID,
                                                          const QString& bridgeDirectory) {
            // The payload is built once and captured by value, so connections made long after
            // start-up don't depend on `bundle`.
            return std::make_unique<RemoteConnection>(machine, bundleID, payload, bridgeDirectory);
        },
        wake_.get());
    // The projects model was made three steps earlier without its machines; until this line
    // `remote` isn't set by this constructor.
    projects_->remote = machines_.get();
    // hosts_ is filled in two parts: the ssh machines here and the linked ones in step 33. The
    // changes monitor takes hosts_ in step 17, in between, and reaches the linked ones through the
    // same object later.
    hosts_.setSsh(*machines_);
    step("machines");
    // 12. A test run keeps no icons.
    artworks().configure(isTestRun ? QString() : paths().projectIconsDirectory().toLocalFile(),
                         isTestRun ? QString() : paths().gitHubAvatarsDirectory().toLocalFile(),
                         [machines = QPointer(machines_.get())](const QUuid& machine) {
                             // The artworks can ask after the machines model is gone, and then get
                             // no host.
                             return machines ? machines->workspaceHost(machine) : nullptr;
                         });
    step("project artwork");
    // 13. With the other signals, below.
    // 14.
    agentSessions_ = std::make_unique<AppAgentSessions>(*projects_);
    agents_ = std::make_unique<AgentMonitor>(
        AppDependencies::hookExecutable(contentsBase_), Platform::userTemporaryDirectory().value_or(QDir::tempPath()),
        daemon == nullptr, Platform::MainExecutor::main(), std::nullopt, *agentSessions_);
    step("agents");
    // 15.
    launchSource_ = std::make_unique<AppLaunchSource>(*agents_, *projects_);
    // Shared, because the terminal source, the task launcher and the connection for start-up
    // commands each take a pointer to it.
    launches_ = std::make_shared<AgentLaunches>(*launchSource_, isTestRun);
    terminalSource_->setLaunches(launches_);
    step("launches");
    // 16.
    agents_->setReadRemoteTail(RemoteMachineWiring::tailReader(*machines_, *projects_));
    // The reader looks up the session's project and machine at each call, so projects and machines
    // added later are covered without setting it again.
    step("remote hooks");
    // 17. Linked Macs serve their projects once their model exists (33).
    changes_ = std::make_unique<ChangesMonitor>(hosts_);
    step("changes");
    // 18.
    terminalSource_->setAgents(*agents_);
    step("terminal hooks");
    // 19.
    if (!isTestRun) {
        // The icon lambda keeps a reference to the caller's `defaults`, which therefore has to
        // outlive the layout.
        phoneLayout_ = PhoneLayout::keepUpdating(
            *projects_, *terminals_,
            [&defaults](const Project& project) { return ProjectArtworks::sharedIcon(project, defaults); }, artworks());
        step("phone layout");
    }
    // 20. The open documents of every window.
    documents_ = std::make_shared<DocumentsModel>(DocumentsModel::LinkActions{
        .confirmExternal = [](const QUrl& url) { ExternalLink::confirm(url); },
        .beep = [] { QApplication::beep(); },
        .confirmOutside = [](const QString& path,
                             std::function<void()> open) { ExternalLink::confirmFile(path, std::move(open)); },
    });
    step("documents");
    // Refers to the terminals, the documents and the updater, so it comes after all three; the
    // quit flow in turn refers to it.
    quitHost_ = std::make_unique<AppQuitHost>(*terminals_, *documents_, *updater_);
    // The current flow is process-wide and holds references into this object, which is why the
    // destructor resets it.
    QuitFlow::setCurrent(std::make_unique<QuitFlow>(*quitHost_, defaults));
    step("quit flow");
    // 21. With the other signals, below.
    // 22.
    if (daemon) {
        // Started now that the monitor exists to receive the messages. An earlier start could
        // deliver one, replayed or new, with nobody to take it.
        daemon->start([agents = agents_.get()](const QByteArray& message, bool replayed) {
            agents->receiveDaemonHook(message, replayed);
        });
        step("daemon link");
    }
    // 23.
    agentSetup_ = std::make_unique<AgentSetup>(!isTestRun);
    // The launch source was made in step 15 without the setup; this completes it.
    launchSource_->setAgentSetup(*agentSetup_);
    step("agent setup");
    // 24.
    // Asked once: the name is read at every push and every redraw of the phone pane. A test
    // run stays off the system bus and shows "Mac".
    MobileSettings::HostName hostName;
    // Asked away from the main thread; until the answer the machine's host name stands in.
    const QFuture<QString> computerName = isTestRun ? QFuture<QString>() : Platform::computerNameLater();
    if (!isTestRun)
        hostName = [computerName]() -> std::optional<QString> {
            // isFinished() is asked first because result() would block the caller on an unfinished
            // future. The name switches without a signal: a read before the answer gives the
            // machine's host name, the next read after it gives the computer's name.
            return computerName.isFinished() ? computerName.result() : QSysInfo::machineHostName();
        };
    mobile_ = std::make_unique<MobileSettings>(defaults, std::move(hostName));
    if (!isTestRun) mobile_->keepPushing(*terminals_, *machines_);
    step("phone settings");
    // 25. Secrets stay in memory for tests and sample data; the back end's requests share one
    //     manager, which never leaves its origin on a redirect.
    network_ = std::make_unique<QNetworkAccessManager>();
    network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    // Whether this store exists decides which one the account gets: it is made for tests and
    // sample data, and left null otherwise so that the system's store is used below.
    if (isTestRun || usesSampleData()) memoryKeychain_ = std::make_unique<Platform::MemorySecretStore>();
    // The account model sees the machines and the phone settings through this adapter, which has
    // to be there before it.
    accountMachines_ = std::make_unique<AppAccountMachines>(*machines_, *mobile_);
    account_ = std::make_unique<AccountModel>(
        info(), AccountModel::Sources{defaults, memoryKeychain_ ? *memoryKeychain_ : Platform::SecretStore::system(),
                                      *network_, *terminals_, *accountMachines_});
    webSignIn_ = std::make_unique<Platform::WebSignIn>(Platform::MainExecutor::main());
    if (!isTestRun && !usesSampleData()) {
        // The browser comes back through the desktop, which starts a second run with the address.
        if (const auto registered = Platform::registerSchemeHandler(
                info().bundleID, info().displayName, info().urlScheme(), QCoreApplication::applicationFilePath());
            !registered)
            qCWarning(TolvaLog::app()).noquote() << registered.error();
    }
    step("account");
    // 26. The delivery is ours.
    reviewNotes_ = std::make_unique<ReviewNotesModel>(live_->dependencies.reviewNoteStore);
    ReviewNotesAlert::follow(*reviewNotes_);
    reviewSending_ = std::make_unique<ReviewSending>(
        ReviewSending::Models{*projects_, *terminals_, *agents_, *agentSetup_, *launches_});
    step("review notes");
    // 27.
    if (!isTestRun && !usesSampleData()) {
        // The tasks are an optional part of the projects model. In a test run or with sample data
        // this block is skipped, so no worktree directory is set up for them.
        projects_->worktreeTasks.emplace(LocalWorkspaceHost::withLoginShell(), WorktreeTaskGit::worktreesDirectory());
        step("worktree tasks");
    }
    // 28.
    taskLauncher_->setLaunches(launches_);
    // Completes the launcher that the projects model has held since step 8.
    step("project launches");
    // 29. Here, not with the other signals: the terminal runtime, which the appearance starts, hears
    //     the application's state after these.
    wireApplication();
    step("notifications");
    // 30.
    appearance_ = std::make_unique<AppearanceModel>(
        live_->dependencies.settingsStore, [] { return AppearanceSettings(); }, paths().themesDirectory().toLocalFile(),
        TerminalAppearance::themeDirectories(), std::nullopt, Platform::DesktopSettings::system());
    // Applies the stored theme and font at once, before any step below can show a terminal.
    wireAppearance();
    step("appearance");
    sourceControl_ = std::make_unique<SourceControlModel>(*changes_);
    step("source control");
    // 31.
    history_ = std::make_unique<GitHistoryModel>();
    step("git history");
    // 32.
    chats_ = std::make_unique<ChatsModel>(*terminals_);
    step("chats");
    // 33. A test run or sample data keeps its list in a new temporary folder and its key in memory,
    //     and starts no Mac.
    const bool ephemeral = isTestRun || usesSampleData();
    const QString support = paths().supportDirectory.toLocalFile();
    // For a test run or sample data this is a folder such as "/tmp/tolva-linked-<uuid>", with a
    // new UUID at each start, so two such runs don't read each other's list.
    const QString listFolder =
        ephemeral ? QDir(Platform::userTemporaryDirectory().value_or(QDir::tempPath()))
                        .filePath(QStringLiteral("tolva-linked-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
                  : support;
    // Left empty in a test run, which makes the device name below "Mac" and keeps the real host
    // name out of the tests.
    const QString computer = isTestRun ? QString() : QSysInfo::machineHostName();
    // The default loader makes a new key at each call and returns it in a finished future, the
    // same shape as the stored key's loader, so the model needn't know which it has.
    LinkedMacs::IdentityLoader loadIdentity = [] {
        return Platform::finished(std::optional(machine_link::KeyPair::generate().private_key));
    };
    if (!ephemeral) {
        // The bundle identifier is part of the service name, so two builds with different
        // identifiers keep separate identities.
        loadIdentity = [service = info().bundleID + QStringLiteral(".linked-identity")] {
            return LinkedIdentity::loadOrCreate(Platform::SecretStore::system(), service);
        };
    }
    linkedMacs_ = std::make_unique<LinkedMacs>(
        QDir(listFolder).filePath(QStringLiteral("linked-macs.json")), QDir(support).filePath(QStringLiteral("linked")),
        computer.isEmpty() ? QStringLiteral("Mac") : computer, std::move(loadIdentity));
    // The model starts with the machine's host name and is renamed when the desktop's answer
    // comes. In a test run computerName is a default-constructed future without a result, so it
    // isn't watched.
    if (!isTestRun)
        Platform::whenFinished(computerName, linkedMacs_.get(),
                               [linked = linkedMacs_.get()](const QString& name) { linked->setDeviceName(name); });
    // Comes after the name and the identity loader are set. With sample data the list isn't loaded
    // and stays as the constructor left it.
    if (!ephemeral) linkedMacs_->load();
    // From here the changes monitor, made in step 17 with the same hosts_, can find the linked
    // projects' hosts as well.
    hosts_.setLinked(*linkedMacs_);
    step("linked Macs");
    // 34.
    if (!isTestRun) {
        // The constructor applies the setting before it returns and uses the system bus by
        // default, so the sleep lock may be asked for on this line. A test run must not do that.
        awakeKeeper_ = std::make_unique<AwakeKeeper>(defaults);
        step("awake keeper");
    }
    // 35. Guest terminals run the bundle's daemon as their attach client.
    const QFileInfo tolvad(AppDependencies::daemonExecutable(bundle));
    // Without an executable daemon file the sessions get nullopt in place of an attach client;
    // start-up goes on.
    linkedSessions_ = std::make_shared<LinkedSessions>(
        *linkedMacs_, tolvad.isFile() && tolvad.isExecutable() ? std::optional(tolvad.filePath()) : std::nullopt);
    // A test run keeps no icons on disk.
    artworks().configureLinkedIcons(
        [linked =
             std::weak_ptr(linkedSessions_)](const Project& project) -> std::optional<ProjectArtworks::LinkedIcon> {
            // The artworks keep the lambda, so it holds the sessions weakly: a strong pointer
            // would keep them alive for as long as the icons are configured.
            const auto sessions = linked.lock();
            return sessions ? sessions->linkedIcon(project) : std::nullopt;
        },
        isTestRun ? std::nullopt : std::optional(paths().linkedProjectIconsDirectory().toLocalFile()));
    step("linked sessions");
    // 36. The recording's text comes from the back end, for the one signed in then.
    recognizer_ = std::make_unique<RecordingVoiceRecognizer>(
        [account = QPointer(account_.get())](const QByteArray& wav) -> QFuture<std::expected<QString, QString>> {
            // A recording can end after the account is gone. The recognizer still gets a finished
            // future, with the sign-in error as its text, and needn't handle a missing answer.
            if (!account)
                return Platform::finished<std::expected<QString, QString>>(
                    std::unexpected(description(VoiceRecordingError::signInRequired)));
            // The continuation just turns the error code into text, so it runs directly in the
            // thread that finishes the transcription instead of being queued to another.
            return account->transcribe(wav).then(
                QtFuture::Launch::Sync,
                [](const std::expected<QString, VoiceRecordingError>& text) -> std::expected<QString, QString> {
                    if (!text) return std::unexpected(description(text.error()));
                    return *text;
                });
        });
    recordedVoice_ = std::make_unique<VoiceInput>(*recognizer_, Platform::MainExecutor::main());
    step("voice input");
    // 37.
    deviceApprovals_ = std::make_unique<DeviceApprovals>(DeviceDecisions(defaults), *terminals_, *account_);
    // These two wrap the account and the approvals for the phone side and hold no work of their
    // own here; they follow the objects they refer to.
    phoneAccount_ = std::make_unique<AccountForPhones>(*account_);
    phoneApprovals_ = std::make_unique<ApprovalsForPhones>(*deviceApprovals_);
    step("device approvals");
    // 38.
    if (!isTestRun && !usesSampleData()) {
        notifications_ = std::make_unique<Platform::Notifications>();
        // Takes five objects made earlier, the approvals among them, which is why it closes the
        // list of models.
        deviceAlerts_ =
            std::make_unique<AccountDeviceAlerts>(*account_, *terminals_, *deviceApprovals_, *notifications_, defaults);
        step("device alerts");
    }
    // Each model's signals. Nothing made above emits before the event loop runs, so connecting them
    // last changes nothing.
    wireUpdater();
    // Comes after documents_, changes_ and launches_ exist, since the connections take their bare
    // or shared pointers now and not when a signal arrives.
    wireTerminals();
    wireAgents(isTestRun);
    wireMachines(AppDependencies::daemonExecutable(bundle));
    wireQuitFlow();
    wireWake();
    step("signals");
    // 39. The account catches up a little after start-up, or once the keychain has answered.
    Platform::MainExecutor::main().schedule(std::chrono::seconds(5), [account = QPointer(account_.get())] {
        // Five seconds have passed, and the application may already be closing.
        if (!account) return;
        const auto refresh = [account] {
            if (account && account->client() && account->hasSession()) account->refresh();
        };
        // If the stored session is still being read, the refresh waits for its end and runs once.
        // A keychain that answers after 2 seconds gives a refresh at 5 seconds; one that answers
        // after 8 gives it at 8. The lambda checks client and session itself, because restoring
        // can end with nobody signed in.
        if (account->isRestoring())
            QObject::connect(account, &AccountModel::restored, account, refresh, Qt::SingleShotConnection);
        else
            refresh();
    });
    // 40.
    qCInfo(TolvaLog::app()).noquote()
        << QStringLiteral("启动 %1 %2 (%3)").arg(info().bundleID, info().version, info().build);
    // 41.
    if (usesSampleData())
        qCInfo(TolvaLog::app()).noquote() << QStringLiteral("示例数据模式：项目和会话在内存里，不读写 projects.json");
}

void TolvaApp::wireUpdater() {
    // The updater may have no controller, and then there is nothing that could ask for
    // termination.
    if (Platform::SoftwareUpdater* controller = updater_->controller())
        QObject::connect(controller, &Platform::SoftwareUpdater::terminationRequested, controller,
                         [] { Platform::Termination::shared().request(Platform::Termination::Source::user); });
}

void TolvaApp::wireTerminals() {
    TerminalSessions* terminals = terminals_.get();
    ProjectsModel* projects = projects_.get();
    AgentMonitor* agents = agents_.get();
    // The signals carry the session first while several receivers take it last, hence the small
    // lambdas here and below. Where the order agrees, the method is connected directly.
    QObject::connect(
        terminals, &TerminalSessions::onDirectoryChange, projects,
        [projects](const QUuid& session, const QUrl& directory) { projects->setDirectory(directory, session); });
    QObject::connect(terminals, &TerminalSessions::onRemoteSessionOpen, machines_.get(),
                     &RemoteMachines::connectMachine);
    RemoteMachineWiring::installDropUploads(*terminals, *machines_, *projects);
    // A finished command shows in the changes of its project and of its task shortly after.
    QObject::connect(terminals, &TerminalSessions::onCommandFinish, changes_.get(),
                     [projects, changes = changes_.get()](const QUuid& id, std::optional<int>) {
                         // The exit code is ignored, so a failed command refreshes the changes
                         // too. A session in a task schedules two refreshes, one under the
                         // project's id and one under the task's; an id the projects don't know
                         // schedules none.
                         const auto session = projects->session(id);
                         if (!session) return;
                         changes->scheduleRefresh(session->projectID, ChangesMonitor::settleDelay);
                         if (session->task) changes->scheduleRefresh(*session->task, ChangesMonitor::settleDelay);
                     });
    QObject::connect(terminals, &TerminalSessions::onProgressChange, agents, &AgentMonitor::terminalProgressChanged);
    QObject::connect(terminals, &TerminalSessions::onKeyPress, agents,
                     [agents](const QUuid& session, const QString& key) { agents->keyPressed(key, session); });
    QObject::connect(terminals, &TerminalSessions::onForegroundChange, agents,
                     [agents](const QUuid& session, const std::optional<ForegroundProcess>& process) {
                         agents->foregroundChanged(process, session);
                     });
    QObject::connect(terminals, &TerminalSessions::onTitleChange, agents, &AgentMonitor::titleChanged);
    QObject::connect(terminals, &TerminalSessions::onAgentTitle, agents,
                     [agents](const QUuid& session, const QString& conversation, const QString& title) {
                         agents->agentTitleChanged(title, conversation, session);
                     });
    // The lambda holds a shared pointer, so the launches live at least as long as this connection.
    QObject::connect(terminals, &TerminalSessions::onStartupCommand, terminals,
                     [launches = launches_](const QUuid& session) { launches->startupCommandTyped(session); });
    QObject::connect(terminals, &TerminalSessions::onSessionsLost, agents, &AgentMonitor::sessionsLost);
    // Links clicked in a terminal open in its session's project.
    QObject::connect(
        terminals, &TerminalSessions::onOpenLink, documents_.get(),
        [projects, hosts = &hosts_, documents = documents_.get()](const QUuid& session, const QString& text) {
            // Text that can't be read as a link is ignored. The SessionLinks object lasts for this
            // one click, and the host is looked up at that moment, so machines linked after
            // start-up are found.
            if (const auto link = TextLink::fromString(text))
                SessionLinks(
                    *projects, [hosts](const Project& project) { return hosts->host(project); }, *documents)
                    .open(*link, session);
        });
}

void TolvaApp::wireAgents(bool isTestRun) {
    // In a test run the conversations the monitor finds are not passed on to the projects.
    if (isTestRun) return;
    QObject::connect(
        agents_.get(), &AgentMonitor::onConversationChange, projects_.get(),
        [projects = projects_.get()](const QUuid& session, const std::optional<AgentConversation>& conversation) {
            projects->setAgent(conversation, session);
        });
}

void TolvaApp::wireMachines(const QString& daemonExecutable) {
    // The reactions connected next look up a machine's daemon in the table that this call's
    // handler fills, and they do so when the machine connects, not now.
    RemoteMachineWiring::installRemoteDaemons(*machines_, *terminals_, daemonExecutable, *agents_);
    RemoteMachineWiring::installConnectedReactions(*machines_, *terminals_, artworks(), *agentSetup_, account_.get(),
                                                   *changes_);
}

void TolvaApp::wireQuitFlow() {
    // Needs the flow set in step 20. Calling off a quit also calls off the updater's relaunch,
    // which would otherwise stay pending until some later quit.
    QObject::connect(QuitFlow::current(), &QuitFlow::onCancel, updater_.get(), &AppUpdater::cancelRelaunch);
}

void TolvaApp::wireWake() {
    // Only a loaded list has Macs to reconnect; sample data never loads one.
    if (wake_ && !usesSampleData())
        QObject::connect(wake_.get(), &Platform::WakeNotifier::woke, linkedMacs_.get(), &LinkedMacs::reconnectAll);
}

void TolvaApp::wireApplication() {
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, agentSetup_.get(),
                     [setup = agentSetup_.get()](Qt::ApplicationState state) {
                         // Other states, such as going inactive, pass without work. Hooks and
                         // changes may have been altered by other programs in the meantime, so
                         // both are read again on the way back.
                         if (state == Qt::ApplicationActive) setup->refreshAll();
                     });
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, changes_.get(),
                     [changes = changes_.get()](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) changes->pollAll();
                     });
    // The machines end first of the three.
    QObject::connect(&Platform::Termination::shared(), &Platform::Termination::willTerminate, machines_.get(),
                     [agents = agents_.get(), machines = machines_.get(), projects = projects_.get()] {
                         // The order matters. The conversation signal is cut before the monitor
                         // stops listening, so that a change it reports while shutting down isn't
                         // written into the projects. Passing nullptr for the slot removes the
                         // lambda's connection, which works because wireAgents() named the
                         // projects model as its context.
                         machines->stopAll();
                         QObject::disconnect(agents, &AgentMonitor::onConversationChange, projects, nullptr);
                         agents->stopListening();
                     });
}

// Terminals start in the stored theme and font and report back the colours they draw.
void TolvaApp::wireAppearance() {
    QObject::connect(appearance_.get(), &AppearanceModel::onThemeChange, &TerminalAppearance::applyTheme);
    // The signal reports later changes only, so the value in force is applied by hand here, and
    // likewise for the font below.
    TerminalAppearance::applyTheme(appearance_->terminalTheme());
    QObject::connect(appearance_.get(), &AppearanceModel::onFontChange, &TerminalAppearance::applyFont);
    TerminalAppearance::applyFont(appearance_->settings().font());
    // observeColors() returns a first value, which goes straight to the model, and keeps the
    // callback for later ones. The callback may outlive the model, hence the guard.
    appearance_->setAppliedColors(
        TerminalAppearance::observeColors([appearance = QPointer(appearance_.get())](const TerminalTheme& colors) {
            if (appearance) appearance->setAppliedColors(colors);
        }));
}

// A destructor's body runs before the members are destroyed, so the flow is gone while the objects
// it refers to are still there.
TolvaApp::~TolvaApp() {
    // The flow reaches into this start-up's models.
    QuitFlow::setCurrent(nullptr);
}

// Called at the end of a step, so the last name in the debug log is the last step that finished; a
// start that hangs or crashes did so in the one after it.
void TolvaApp::step(const char* name) const { qCDebug(TolvaLog::app()) << "start-up:" << name; }

// Returns the folder to use for the application's contents: a link in the application's folder
// that is pointed at the running bundle, or the bundle itself if there is no link.
QString TolvaApp::keepBundleLink(const Platform::Bundle& bundle, bool isTestRun) const {
    // Resolved to the real path first. If the application was started through a link, the new link
    // would otherwise point at a link, possibly at itself.
    const QString contents = QFileInfo(bundle.rootPath()).canonicalFilePath();
    if (isTestRun || usesSampleData()) return contents;
    const auto link = AppBundleLink::update(paths().appLink(), QUrl::fromLocalFile(contents));
    // Failing to make the link isn't fatal: the real path serves, and the environment variable
    // stays as it was.
    if (!link) return contents;
    const QString base = link->toLocalFile();
    // Set through the link, so the path stays the same when the bundle moves and the link is
    // updated at the next start. A link at "/x/app" gives "/x/app/share/tolva/ghostty".
    qputenv("GHOSTTY_RESOURCES_DIR", (base + QStringLiteral("/share/tolva/ghostty")).toLocal8Bit());
    return base;
}

FilesModel& TolvaApp::files() {
    // Made at the first call and kept, so a run that doesn't ask for files has no such model, and
    // later calls return the same one.
    if (!files_) files_ = std::make_unique<FilesModel>();
    return *files_;
}
