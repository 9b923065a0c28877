// The terminal registry's dealings with its daemons, played by scripted daemons on the fake
// clock: relayed settings, device decisions, the chat connection's requests and failures,
// foreground programs, closing, and the daemon's shutdown and restart.

#include "Terminal/tests/FakeManager.h"
#include "Platform/Async/FutureWatch.h"
#include "Terminal/tests/ScriptedRegistry.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "Terminal/tests/ScriptedTerminalSource.h"

#include <QFile>
#include <QProcess>

#include <atomic>

#include <gtest/gtest.h>

using namespace terminal_test;
using protocol::ControlRequest;

namespace {

// `first` and `second` are used as session ids, machineA and machineB as the ids of remote
// machines. They are fixed so that a failure prints the same text on each run; `uuid()` gives the
// form in which the protocol lines carry them.
const QUuid first = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
const QUuid second = QUuid::fromString(QStringLiteral("0E984725-C51C-4BF4-9960-E1C80E27ABA0"));
const QUuid machineA = QUuid::fromString(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
const QUuid machineB = QUuid::fromString(QStringLiteral("A1A2A3A4-B1B2-C1C2-D1D2-D3D4D5D6D7D8"));

// The project id and path are the same for each call, so two layouts from here differ in the name
// alone. That lets a test show that one changed field is enough for a new request. The hooks test
// below quotes the same project id in a `created` line.
std::vector<TerminalDaemon::LayoutProject> layout(const QString& name) {
    return {{QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")),
             name,
             QStringLiteral("/p"),
             {},
             false,
             std::nullopt,
             std::nullopt,
             {}}};
}

// This machine's daemon and one remote machine's, played by the test.
class Machines : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The machines need the executor and
    // the registry needs all of the others, so the executor must stay first and the registry last.
    Platform::FakeMainExecutor executor;
    ScriptedMachine local{executor};
    // The second argument is true for each machine that these tests hand to setRemoteDaemon, and
    // left out or false for the one a registry is built with.
    ScriptedMachine remote{executor, true};
    ScriptedTerminalSource source;
    // The registry starts out knowing this machine's daemon alone. A test that wants the remote
    // one must call setRemoteDaemon itself, which lets it choose whether settings come before or
    // after the daemon.
    TerminalSessions registry{local.handle, executor, source};
};

TEST_F(Machines, LayoutsAndPhoneSettingsGoToEachMachineOnceAndWaitForItsDaemon) {
    // The quoted words are what the daemon says in its welcome that it can do. Requests depend on
    // them, so a test must list the words for the requests it expects, or the silence it checks
    // would prove nothing.
    local.connect(R"("upgrade","layout","phone_settings")");

    // No machine id means this machine's daemon; an id names a remote one.
    registry.setLayout(layout("One"), std::nullopt);
    EXPECT_EQ(local.next<ControlRequest::Layout>().projects.at(0).name, "One");
    // An equal layout is compared with the last one and dropped, so callers may set it again
    // without traffic to the daemon.
    registry.setLayout(layout("One"), std::nullopt);
    EXPECT_TRUE(local.silent());

    // Kept for the machine until its daemon comes, then sent at its welcome, and not again.
    registry.setLayout(layout("Far"), machineA);
    registry.setPhoneSettings({QStringLiteral("Studio"), true}, machineA);
    // Settings for a machine whose daemon is still unknown must not fall through to this machine's
    // daemon.
    EXPECT_TRUE(local.silent());
    registry.setRemoteDaemon(remote.handle, machineA);
    remote.connect(R"("upgrade","layout","phone_settings")");
    // The order is checked too: the layout is read first, then the phone settings.
    EXPECT_EQ(remote.next<ControlRequest::Layout>().projects.at(0).name, "Far");
    EXPECT_EQ(remote.next<ControlRequest::PhoneSettings>(), (ControlRequest::PhoneSettings{"Studio", true}));
    // Sending at the welcome has to count as sent, or these equal values would go out a second
    // time.
    registry.setLayout(layout("Far"), machineA);
    registry.setPhoneSettings({QStringLiteral("Studio"), true}, machineA);
    EXPECT_TRUE(remote.silent());
    // One changed name, "Far" to "Farther", makes the layout different and sends it again, to the
    // machine it was set for and to no other.
    registry.setLayout(layout("Farther"), machineA);
    EXPECT_EQ(remote.next<ControlRequest::Layout>().projects.at(0).name, "Farther");
    EXPECT_TRUE(local.silent());
}

TEST_F(Machines, DeviceDecisionsFollowTheMachineChoice) {
    ScriptedMachine old(executor, true);
    // No daemon has connected yet, so there is nobody to take a decision.
    EXPECT_FALSE(registry.canApproveDevices());
    registry.setRemoteDaemon(remote.handle, machineA);
    registry.setRemoteDaemon(old.handle, machineB);
    local.connect(R"("upgrade","device_approval")");
    remote.connect(R"("upgrade","device_approval")");
    old.connect(R"("upgrade")");  // too old to take decisions
    EXPECT_TRUE(registry.canApproveDevices());

    using Choice = TerminalSessions::MachineChoice;
    // `every()` reaches the daemons that announced device_approval. `old` did not, and its silence
    // is checked at the end, after all of the decisions have been made.
    registry.approveDevice(QStringLiteral("KEY1"), Choice::every());
    EXPECT_EQ(local.next<ControlRequest::DeviceApprove>().public_key, "KEY1");
    EXPECT_EQ(remote.next<ControlRequest::DeviceApprove>().public_key, "KEY1");
    // `thisMac()` picks the daemon the registry was built with.
    registry.denyDevice(QStringLiteral("KEY2"), Choice::thisMac());
    EXPECT_EQ(local.next<ControlRequest::DeviceDeny>().public_key, "KEY2");
    registry.denyDevice(QStringLiteral("KEY3"), Choice::remote(machineA));
    EXPECT_EQ(remote.next<ControlRequest::DeviceDeny>().public_key, "KEY3");
    // A machine the registry does not know gets nothing, and the decision is not handed to another
    // daemon in its place.
    registry.approveDevice(QStringLiteral("KEY4"), Choice::remote(QUuid::createUuid()));
    EXPECT_TRUE(local.silent());
    EXPECT_TRUE(remote.silent());
    EXPECT_TRUE(old.silent());

    // Remote daemons that could decide do not count while this machine's is away.
    local.lose();
    EXPECT_FALSE(registry.canApproveDevices());
}

TEST_F(Machines, DeviceReportsNameTheirMachineAndAReplacedDaemonReportsNoneFirst) {
    ScriptedMachine replacement(executor, true);
    std::vector<std::string> reports;
    // Each report becomes a string such as "here 1" or "<machine id> 1", so one vector shows the
    // machine, the count and the order together. Both signals write to it, which also pins their
    // order relative to each other.
    QObject::connect(&registry, &TerminalSessions::onDevicesPending,
                     [&](const std::optional<QUuid>& machine, const std::vector<PendingDevice>& devices) {
                         reports.push_back((machine ? uuid(*machine) : std::string("here")) + " " +
                                           std::to_string(devices.size()));
                     });
    QObject::connect(&registry, &TerminalSessions::onAccountDeviceAdded,
                     [&](const PairedDevice& device, const std::optional<QString>&, bool pending) {
                         reports.push_back(device.name.toStdString() + (pending ? " pending" : ""));
                     });
    const std::string pending = R"({"type":"devices_pending","devices":[{"id":"p","name":"Web","public_key":"AAAA"}]})";
    local.connect(R"("upgrade")");
    registry.setRemoteDaemon(remote.handle, machineA);
    remote.connect(R"("upgrade")");
    // The local lines are played before the remote ones, which fixes the order expected below.
    local.play(registry, {pending});
    remote.play(registry,
                {pending,
                 R"({"type":"account_device_added","pending":true,"device":{"id":"d","name":"Pixel","paired_at":1}})"});
    EXPECT_EQ(reports, (std::vector<std::string>{"here 1", uuid(machineA) + " 1", "Pixel pending"}));

    // Cleared so that the next check sees just what the replacement itself causes.
    reports.clear();
    registry.setRemoteDaemon(replacement.handle, machineA);
    // The replacement has not connected yet, so this zero comes from the registry. Without it a
    // listener would go on showing the device that the old daemon had reported for machineA.
    EXPECT_EQ(reports, std::vector<std::string>{uuid(machineA) + " 0"});
    EXPECT_EQ(remote.handle->link(), nullptr);  // the old one is stopped
    // A null handle takes the machine out of the registry altogether.
    registry.setRemoteDaemon(nullptr, machineA);
    EXPECT_TRUE(registry.remoteDaemons().isEmpty());
}

TEST(TerminalSessions, ChatRequestsFailAsTheTerminalAndItsDaemonAllow) {
    struct Outcome {
        std::optional<QString> transcriptFailure;
        QString prompt;
        ChatDrop drop;
        std::optional<QString> keys;
    };
    // Both sendPrompt and typeText give this text when neither a daemon nor a terminal of the
    // registry can take the input.
    const QString notOpened = QStringLiteral("Open the agent's terminal once, then send again.");
    // Builds the expected failure from the same function that supplies the user's text, so the
    // cases below depend on the short word and not on its wording.
    const auto dropFailure = [](const char* word) { return ChatDrop::failed(ChatDrop::failureMessage(word)); };

    Platform::FakeMainExecutor executor;
    // Without any daemon.
    {
        TerminalSessions registry(nullptr, executor);
        std::optional<QString> failure;
        // The callback reads the event's failure without a check, so it relies on a failure being
        // the first thing reported. `failure` stays empty until the callback has run, which is how
        // the next lines tell when it was called.
        registry.openTranscript(first, AgentKind::claude, QStringLiteral("/t.jsonl"),
                                [&](const ChatTranscriptEvent& event) { failure = event.failure()->word; });
        EXPECT_EQ(failure, std::nullopt);  // never from inside the call
        // The failure is posted to the executor. A caller can therefore store the returned token
        // before its callback runs.
        executor.runPosted();
        EXPECT_EQ(failure, QStringLiteral("unavailable"));
        // From here on the results are read with no executor step between call and answer, so
        // these requests must come back already finished.
        EXPECT_EQ(registry.sendPrompt(QStringLiteral("hi"), first).result(), notOpened);
        EXPECT_EQ(registry.typeText(QStringLiteral("hi"), first).result(), notOpened);
        EXPECT_EQ(registry.drop("x", QStringLiteral("a.png"), first).result(), dropFailure("no-session"));
        EXPECT_EQ(registry.transcriptImage(first, QStringLiteral("/t"), 1, 0).result(), std::nullopt);
        EXPECT_TRUE(registry.complete(ChatCompletion::Kind::file, QStringLiteral("a"), AgentKind::claude, first)
                        .result()
                        .empty());
        EXPECT_EQ(registry.sendKeys({QStringLiteral("Enter")}, first, {}).result(), QStringLiteral("no-session"));
        EXPECT_EQ(registry.readScreen(first).result(), std::nullopt);
    }
    // A remote machine without its daemon: no fallback to this machine's.
    {
        ScriptedMachine local(executor);
        ScriptedTerminalSource source;
        // Each session is placed on machineA, though this machine's daemon lists `first` below.
        // The placement has to win over the listing.
        source.machine = [](const QUuid&) { return std::optional(machineA); };
        TerminalSessions registry(local.handle, executor, source);
        // The daemon can do both things asked for here, so its silence at the end comes from the
        // routing and not from a missing ability.
        local.connect(R"("upgrade","keys","transcript")");
        local.play(registry, {sessionsLine({entry(first)})});
        std::optional<QString> failure;
        registry.openTranscript(first, AgentKind::codex, QStringLiteral("/t.jsonl"),
                                [&](const ChatTranscriptEvent& event) { failure = event.failure()->word; });
        executor.runPosted();
        EXPECT_EQ(failure, QStringLiteral("unavailable"));
        EXPECT_EQ(registry.sendKeys({QStringLiteral("Enter")}, first, {}).result(), QStringLiteral("no-session"));
        EXPECT_TRUE(local.silent());
    }
    // A daemon too old for the requests, and one that lost its link: they fail at once.
    for (const bool lost : {false, true}) {
        ScriptedMachine local(executor);
        TerminalSessions registry(local.handle, executor);
        local.connect(lost ? R"("upgrade","prompt","keys","drop","complete","transcript_image","transcript")"
                           : R"("upgrade")");
        local.play(registry, {sessionsLine({entry(first, R"(,"foreground":7)")})});
        if (lost) local.lose();
        std::optional<QString> failure;
        registry.openTranscript(first, AgentKind::claude, QStringLiteral("/t.jsonl"),
                                [&](const ChatTranscriptEvent& event) { failure = event.failure()->word; });
        EXPECT_EQ(failure, std::nullopt) << lost << ": never from inside the call";
        executor.runPosted();
        // The two rounds part here. A daemon that is too old answers "unavailable", while a lost
        // link leaves the subscription open without a failure, since the daemon may come back.
        EXPECT_EQ(failure, lost ? std::nullopt : std::optional(QStringLiteral("unavailable"))) << lost;
        // No terminal of the registry takes the prompt instead.
        EXPECT_EQ(registry.sendPrompt(QStringLiteral("hi"), first).result(), notOpened);
        // A drop fails with the same word in both rounds, unlike the case without any daemon,
        // where it is "no-session".
        EXPECT_EQ(registry.drop("x", QStringLiteral("a.png"), first).result(), dropFailure("unavailable"));
        EXPECT_EQ(registry.transcriptImage(first, QStringLiteral("/t"), 1, 0).result(), std::nullopt);
        EXPECT_TRUE(registry.complete(ChatCompletion::Kind::file, QStringLiteral("a"), AgentKind::claude, first)
                        .result()
                        .empty());
        // A daemon that lost its link no longer lists the session.
        EXPECT_EQ(registry.sendKeys({QStringLiteral("Enter")}, first, {}).result(),
                  lost ? QStringLiteral("no-session") : QStringLiteral("unavailable"));
        EXPECT_EQ(registry.readScreen(first).result(), std::nullopt);
        // Nothing may have been sent to the old daemon. The rest of the loop body is for the lost
        // link alone.
        if (!lost) {
            EXPECT_TRUE(local.silent());
            continue;
        }
        // The waiting subscription opens once the link is back.
        local.connect(R"("upgrade","transcript")");
        // The path is the one from the openTranscript call made before the return, so the caller
        // does not have to open it again.
        EXPECT_EQ(local.next<ControlRequest::TranscriptOpen>().path, "/t.jsonl");
        EXPECT_EQ(failure, std::nullopt);
    }
}

// A chat opened while the daemon is too old keeps trying, and follows the transcript once
// the daemon has handed over to a build that can.
TEST(TerminalSessions, AChatOpensItsTranscriptOnceTheDaemonIsUpgraded) {
    Platform::FakeMainExecutor executor;
    ScriptedMachine local(executor);
    TerminalSessions registry(local.handle, executor);
    local.connect(R"("upgrade")");
    local.play(registry, {sessionsLine({entry(first)})});
    // The conversation works through the registry and is declared after it, so it is destroyed
    // first.
    ChatConversation conversation(first, AgentKind::claude, QStringLiteral("/t.jsonl"), &registry, executor);
    conversation.start();
    // Runs the posted failure of the first attempt, after which the conversation shows it.
    executor.runPosted();
    EXPECT_TRUE(conversation.failure());
    // Three seconds of fake time leave room for another attempt, as the last step shows. Here it
    // meets the same daemon and must neither clear the failure nor send a request.
    executor.advance(std::chrono::seconds(3));
    EXPECT_TRUE(conversation.failure()) << "still too old";
    EXPECT_TRUE(local.silent());

    local.reconnect(R"("upgrade","transcript")");
    // The new connection announces `transcript`, and the next attempt gets through without a
    // second call to start().
    executor.advance(std::chrono::seconds(3));
    EXPECT_EQ(local.next<ControlRequest::TranscriptOpen>().path, "/t.jsonl");
}

TEST_F(Machines, ChatRequestsCarryTheSessionAndEndWithTheAnswerOrTheirTimeOut) {
    local.connect(R"("upgrade","prompt","keys","drop","complete","transcript_image")");
    // The foreground process 7 reported here comes back in the prompt and key requests below, so
    // the daemon can tell which program they were meant for.
    local.play(registry, {sessionsLine({entry(first, R"(,"foreground":7)")})});

    // The futures are kept, not read at once: each one stays open until its answer is played or
    // its time runs out further down.
    const auto prompt = registry.sendPrompt(QStringLiteral("hi"), first);
    const auto promptLine = local.next<ControlRequest::Prompt>();
    // The id is made by the registry, so it is copied from the request itself; the other fields
    // are compared with fixed values. The `true` is `submit`.
    EXPECT_EQ(promptLine, (ControlRequest::Prompt{promptLine.id, uuid(first), "hi", true, 7}));
    // typeText differs from sendPrompt in that it does not submit. Empty text is still sent, and
    // it is the daemon's answer that refuses it.
    const auto empty = registry.typeText(QStringLiteral(""), first);
    const auto emptyLine = local.next<ControlRequest::Prompt>();
    EXPECT_FALSE(emptyLine.submit);
    const auto multiLine = registry.typeText(QStringLiteral("a\nb"), first);
    const auto multiLineId = local.next<ControlRequest::Prompt>().id;
    const auto drop = registry.drop("png", QStringLiteral("a.png"), first);
    EXPECT_EQ(local.next<ControlRequest::Drop>().name, "a.png");
    const auto image = registry.transcriptImage(first, QStringLiteral("/t"), 3, 1);
    EXPECT_EQ(local.next<ControlRequest::TranscriptImage>().at, 3u);
    const auto completion =
        registry.complete(ChatCompletion::Kind::file, QStringLiteral("sr"), AgentKind::codex, first);
    const auto complete = local.next<ControlRequest::Complete>();
    EXPECT_EQ(complete, (ControlRequest::Complete{complete.id, uuid(first), "file", "sr", "codex"}));
    const auto keys = registry.sendKeys({QStringLiteral("Enter")}, first, {QStringLiteral("> 1. Yes")});
    const auto keysLine = local.next<ControlRequest::Keys>();
    // The lines given as the third argument travel with the keys, along with the foreground
    // process.
    EXPECT_EQ(keysLine, (ControlRequest::Keys{keysLine.id, uuid(first), {"Enter"}, {"> 1. Yes"}, 7}));
    const auto screen = registry.readScreen(first);
    EXPECT_EQ(local.next<ControlRequest::ReadScreen>().session, uuid(first));
    // A session the daemon does not list gets no key request.
    EXPECT_EQ(registry.sendKeys({QStringLiteral("Enter")}, second, {}).result(), QStringLiteral("no-session"));
    EXPECT_TRUE(local.silent());

    // Answers are matched to their futures by id, so the ids read above are put into the lines.
    // Prompt, keys, drop, image and screen are left unanswered on purpose for the time-outs.
    local.play(registry,
               {R"({"type":"prompted","id":")" + emptyLine.id + R"(","ok":false,"error":"empty"})",
                R"({"type":"prompted","id":")" + multiLineId + R"(","ok":false,"error":"not-bracketed"})",
                R"({"type":"completions","id":")" + complete.id + R"(","items":[{"text":"src/","detail":"dir"}]})"});
    // The daemon's short error words are turned into sentences for the user: "empty" here,
    // "not-bracketed" on the next line.
    EXPECT_EQ(empty.result(), QStringLiteral("There's nothing to send."));
    EXPECT_EQ(multiLine.result(), QStringLiteral("The program in that terminal can't take multi-line text."));
    EXPECT_EQ(completion.result(), (std::vector<ChatCompletion>{{ChatCompletion::Kind::file, QStringLiteral("src/"),
                                                                 QStringLiteral("dir"), false}}));

    // The steps add up, so the checks fall at 5, 10, 30 and 60 seconds. By 5 s the prompt and the
    // screen have given up, by 10 s the keys, by 30 s the image.
    executor.advance(5s);
    EXPECT_EQ(prompt.result(), QStringLiteral("Couldn't reach the terminal."));
    EXPECT_EQ(screen.result(), std::nullopt);
    executor.advance(5s);
    EXPECT_EQ(keys.result(), QStringLiteral("no-answer"));
    executor.advance(20s);
    EXPECT_EQ(image.result(), std::nullopt);
    // At 30 s a drop is still waiting; it has longer than the others and ends by 60 s.
    EXPECT_FALSE(drop.isFinished());
    executor.advance(30s);
    EXPECT_EQ(drop.result(), ChatDrop::failed(ChatDrop::failureMessage(QStringLiteral("unreachable"))));
}

TEST_F(Machines, TranscriptsAreFollowedThroughTheDaemonOfTheirSession) {
    // `second` lives on machineA; any other session belongs to this machine.
    source.machine = [](const QUuid& session) { return session == second ? std::optional(machineA) : std::nullopt; };
    registry.setRemoteDaemon(remote.handle, machineA);
    local.connect(R"("upgrade","transcript")");
    remote.connect(R"("upgrade","transcript")");

    const auto here = registry.openTranscript(first, AgentKind::claude, QStringLiteral("/h.jsonl"), [](const auto&) {});
    const auto opened = local.next<ControlRequest::TranscriptOpen>();
    // The returned token is the id of the request, so later calls and the daemon's events can name
    // the subscription without its session.
    EXPECT_EQ(opened.id, here.toStdString());
    EXPECT_EQ(opened.agent, "claude");
    const auto there =
        registry.openTranscript(second, AgentKind::codex, QStringLiteral("/r.jsonl"), [](const auto&) {});
    EXPECT_EQ(remote.next<ControlRequest::TranscriptOpen>().path, "/r.jsonl");

    // The call carries no session or machine: the token alone must lead to the daemon that opened
    // it. The 40 arrives as `before`.
    registry.loadOlder(there, 2, 40);
    const auto older = remote.next<ControlRequest::TranscriptOlder>();
    EXPECT_EQ(older.id, there.toStdString());
    EXPECT_EQ(older.before, 40u);
    registry.closeTranscript(here);
    EXPECT_EQ(local.next<ControlRequest::TranscriptClose>().id, here.toStdString());
    // Closing also removes the entry from the handle, so a later connection has no reason to open
    // this transcript again.
    EXPECT_FALSE(local.handle->transcripts().contains(here));
    // A token closed or never given does nothing.
    registry.closeTranscript(here);
    registry.loadOlder(here, 1, 1);
    registry.loadOlder(QStringLiteral("unknown"), 1, 1);
    EXPECT_TRUE(local.silent());
    EXPECT_TRUE(remote.silent());
}

TEST(TerminalSessions, ForegroundProgramsAreNamedUnlessTheyAreShells) {
    Platform::FakeMainExecutor executor;
    ScriptedMachine remote(executor, true);
    ScriptedTerminalSource source;
    // Each session is on machineA and the registry has no daemon of its own, so the names can come
    // from the remote daemon's reports alone.
    source.machine = [](const QUuid&) { return std::optional(machineA); };
    TerminalSessions registry(nullptr, executor, source);
    std::vector<std::string> changes;
    QObject::connect(&registry, &TerminalSessions::onForegroundChange,
                     [&](const QUuid&, const std::optional<ForegroundProcess>& process) {
                         // std::get throws if the value holds another kind, so this also requires
                         // that a remote process arrives as a command line.
                         changes.push_back(process ? std::get<ProcessCommandLine>(process->value).name.toStdString()
                                                   : "none");
                     });
    int notified = 0;
    QObject::connect(&registry, &TerminalSessions::programNamesChanged, [&] { ++notified; });
    registry.setRemoteDaemon(remote.handle, machineA);
    remote.connect(R"("upgrade")");

    struct Case {
        const char* process;
        std::optional<QString> name;
        bool running;
    };
    // The cases build on each other, since each one replaces the program of the same session. The
    // match with shell names is exact in case: "bash" and "login" give no name, while "Bash"
    // counts as a program.
    for (const auto& c : {Case{"bash", std::nullopt, false}, Case{"vim", QStringLiteral("vim"), true},
                          Case{"login", std::nullopt, false}, Case{"Bash", QStringLiteral("Bash"), true}}) {
        remote.play(
            registry,
            {sessionsLine({entry(first, std::string(R"(,"foreground":9,"process":{"name":")") + c.process + "\"}")})});
        // The refresh reports through the executor, so the posted work must run before the names
        // are read.
        registry.refreshForeground(first);
        executor.runPosted();
        EXPECT_EQ(registry.programName(first), c.name) << c.process;
        EXPECT_EQ(registry.isProgramRunning(first), c.running) << c.process;
    }
    // This signal reports shells as well, so it fires for all four cases, unlike
    // programNamesChanged, which follows the visible name. "bash" does not count there because the
    // name was empty before and stays empty.
    EXPECT_EQ(changes, (std::vector<std::string>{"bash", "vim", "login", "Bash"}));
    EXPECT_EQ(notified, 3);  // vim, its end, Bash
    // Unchanged, nothing is reported again, poll or no poll.
    executor.advance(2s);
    EXPECT_EQ(changes.size(), 4u);
    // Remote programs never count at quit.
    EXPECT_TRUE(registry.runningPrograms().empty());
}

TEST_F(Machines, RunningProgramsAreTheLocalDaemonsSessionsWithAProgramOtherThanAShell) {
    local.connect(R"("upgrade")");
    // Real processes are needed, since for this machine the daemon lines below give a process id
    // and no name; the registry has to look the name up.
    QProcess program, shell;
    program.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    // The trailing `:` keeps the shell in place. With sleep as the last command some shells would
    // replace themselves with it, and the process would then be named sleep.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30; :")});
    // The process ids used below are valid only once both have started.
    ASSERT_TRUE(program.waitForStarted() && shell.waitForStarted());
    const QUuid third = QUuid::createUuid(), fourth = QUuid::createUuid();
    // Four situations in one list: a program, a shell, a session with no foreground process, and a
    // process id far above what the system hands out.
    local.play(registry, {sessionsLine({entry(first, R"(,"foreground":)" + std::to_string(program.processId())),
                                        entry(second, R"(,"foreground":)" + std::to_string(shell.processId())),
                                        entry(third), entry(fourth, R"(,"foreground":999999999)")})});
    // The registry has no terminal for any of them.
    EXPECT_EQ(registry.runningPrograms(),
              (std::vector<TerminalSessions::RunningProgram>{{first, QStringLiteral("sleep")}}));
    EXPECT_TRUE(registry.isProgramRunning(first));
    EXPECT_FALSE(registry.isProgramRunning(second));
    EXPECT_FALSE(registry.isProgramRunning(third));
    EXPECT_TRUE(registry.isProgramRunning(fourth));  // a name that can't be read counts as running
    // Both are ended and waited for, so that no sleep goes on after the test.
    program.kill();
    shell.kill();
    program.waitForFinished();
    shell.waitForFinished();
}

TEST_F(Machines, RemembersSessionsAreClosedAtTheirDaemonUnlessItNoLongerHasThem) {
    const QUuid third = QUuid::createUuid();
    // `third` is captured by copy because the function is stored in the fixture's source, which
    // outlives this test's locals.
    source.machine = [third](const QUuid& session) {
        return session == third ? std::optional(machineA) : std::nullopt;
    };
    registry.setRemoteDaemon(remote.handle, machineA);
    local.connect(R"("upgrade")");
    remote.connect(R"("upgrade")");
    local.play(registry, {sessionsLine({entry(first)})});

    // The first call makes the registry remember all three sessions and closes none.
    registry.keepOnly({first, second, third}, false);
    EXPECT_TRUE(local.silent());
    // `first` is listed and `second` is not; `third` is on a machine whose daemon is away.
    remote.lose();
    // Now all three are dropped. `first` gets its close request at once, `second` needs none, and
    // the one for `third` has to be kept until its daemon can take it.
    registry.keepOnly({}, false);
    EXPECT_EQ(local.next<ControlRequest::Close>().session, uuid(first));
    EXPECT_TRUE(local.silent());
    remote.connect(R"("upgrade")");
    // Once the machine is back and lists `third`, the close that was held goes out without another
    // keepOnly call.
    remote.play(registry, {sessionsLine({entry(third)})});
    EXPECT_EQ(remote.next<ControlRequest::Close>().session, uuid(third));
    // Forgotten now: nothing is closed twice.
    registry.keepOnly({}, false);
    EXPECT_TRUE(local.silent());
}

TEST_F(Machines, EarlierLoginTerminalsAreCountedDismissedAndRestarted) {
    int notified = 0;
    QObject::connect(&registry, &TerminalSessions::earlierLoginTerminalsChanged, [&] { ++notified; });
    QList<QUuid> lost;
    QObject::connect(&registry, &TerminalSessions::onSessionsLost, [&](const QList<QUuid>& ids) { lost = ids; });
    // The welcome names a login session other than the current one, so the sessions listed next
    // count as terminals of an earlier login.
    local.connect(R"("upgrade")", R"(,"login_session":2)");
    local.play(registry, {sessionsLine({entry(first), entry(second)})});
    EXPECT_EQ(registry.earlierLoginTerminals(), 2);
    registry.dismissEarlierLoginTerminals();
    // The second call changes nothing and must not notify. The two notifications are the count
    // going from 0 to 2 and the dismissal taking it back to 0.
    registry.dismissEarlierLoginTerminals();
    EXPECT_EQ(registry.earlierLoginTerminals(), 0);
    EXPECT_EQ(notified, 2);
    EXPECT_TRUE(local.silent());

    // "Restart Terminals" drops the agents' states and shuts the daemon down.
    registry.restartEarlierLoginTerminals();
    EXPECT_EQ(notified, 2);
    // Compared as sets, because the order in which the lost sessions are listed does not matter.
    EXPECT_EQ(QSet<QUuid>(lost.begin(), lost.end()), (QSet<QUuid>{first, second}));
    EXPECT_TRUE(std::holds_alternative<ControlRequest::Shutdown>(local.request()->value));
    // Only a daemon of this login ends the wait for the reopening.
    local.reconnect(R"("upgrade")", R"(,"login_session":2)");
    EXPECT_TRUE(registry.reopensAfterRestart());
    // A connection alone is not enough: login session 2 left the wait in place above, and 1 ends
    // it.
    local.reconnect(R"("upgrade")", R"(,"login_session":1)");
    EXPECT_FALSE(registry.reopensAfterRestart());
}

TEST(TerminalSessions, ShuttingDownWritesOneRequestToThisMachinesDaemonAndBringsNoneBack) {
    Platform::FakeMainExecutor executor;
    TerminalSessions(nullptr, executor).shutDownDaemon();  // nothing to tell
    // Counts how often the launcher is asked to bring a daemon up; it must stay at 0. It is
    // declared before `local`, whose launcher refers to it, so it lives longer.
    std::atomic<int> bringUps = 0;
    ScriptedMachine local(executor, false, QStringLiteral("/opt/tolva/tolvad"),
                          {DaemonLauncher::External{[&](std::stop_token) {
                              ++bringUps;
                              return false;
                          }}});
    TerminalSessions registry(local.handle, executor);
    local.connect(R"("upgrade")");
    registry.shutDownDaemon();
    const auto request = local.request();
    ASSERT_TRUE(request);
    EXPECT_TRUE(std::holds_alternative<ControlRequest::Shutdown>(request->value));
    // The whole line is compared, which shows that the request carries no fields besides its type.
    EXPECT_EQ(local.lastLine, R"({"type":"shutdown"})");
    EXPECT_TRUE(local.silent());

    // The daemon takes its time to end: the connection goes first, the socket still answers.
    local.daemon.drop();
    // The link is held here so that its end can still be observed after the handle lets go of it.
    const auto link = local.handle->link();
    ASSERT_TRUE(link);
    bool reconnected = false;
    // Waits for whichever comes first: a new connection, a bring-up, or the end of the link. Just
    // the last is right, but stopping at any of them makes a wrong outcome fail at once and not by
    // time-out. The zero waits keep the condition from blocking while the executor is being run.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The result is remembered, since an accepted connection would not be there to accept
            // again on the next round.
            reconnected = reconnected || local.daemon.accept(0ms);
            return reconnected || bringUps > 0 || link->waitUntilFinished(0ms);
        },
        &executor));
    EXPECT_FALSE(reconnected);
    EXPECT_EQ(bringUps.load(), 0);
    EXPECT_TRUE(link->waitUntilFinished(0ms));
}

TEST_F(Machines, DaemonEventsReachTheRegistrysHooks) {
    source.machine = [](const QUuid& session) { return session == second ? std::optional(machineA) : std::nullopt; };
    registry.setRemoteDaemon(remote.handle, machineA);
    std::vector<std::string> log;
    QObject::connect(&registry, &TerminalSessions::onStartupCommand,
                     [&](const QUuid& s) { log.push_back("startup " + uuid(s)); });
    QObject::connect(&registry, &TerminalSessions::onProgressChange,
                     [&](const QUuid&, bool active) { log.push_back(active ? "busy" : "idle"); });
    QObject::connect(&registry, &TerminalSessions::onKeyPress,
                     [&](const QUuid&, const QString& key) { log.push_back("key " + key.toStdString()); });
    QObject::connect(&registry, &TerminalSessions::onDirectoryChange, [&](const QUuid& s, const QUrl& url) {
        log.push_back("directory " + uuid(s) + " " + url.toString().toStdString());
    });
    // Notes which machine's daemon offered a session and declines it, so the registry gains no
    // terminal from this test.
    source.adopt = [&](const std::optional<QUuid>& machine) {
        log.push_back(machine ? "adopt there" : "adopt here");
        return false;
    };
    local.connect(R"("upgrade")");
    remote.connect(R"("upgrade")");
    // The first line alone asks for a startup command. The second, with `startup` false and no
    // project, leaves no entry in the log. The signal line carries two things and gives two
    // entries, "busy" and then "key x".
    local.play(registry, {R"({"type":"created","session":")" + uuid(first) + R"(","startup":true})",
                          R"({"type":"created","session":")" + uuid(second) + R"(","startup":false})",
                          R"({"type":"signal","session":")" + uuid(first) + R"(","progress":true,"key":"x"})",
                          R"({"type":"directory","session":")" + uuid(first) + R"(","path":"/srv/app"})"});
    // This line names a project, and it does lead to an offer, marked with the remote machine.
    remote.play(registry, {R"({"type":"created","session":")" + uuid(second) +
                           R"(","project":"11111111-2222-3333-4444-555555555555"})"});
    // A directory report for a session without a terminal is passed on as a folder.
    const std::vector<std::string> expected{"startup " + uuid(first), "busy", "key x",
                                            "directory " + uuid(first) + " file:///srv/app/", "adopt there"};
    EXPECT_EQ(log, expected);
}

TEST_F(Machines, ASessionEditIsAnsweredOnlyWhenItWasApplied) {
    std::vector<std::string> asked;
    // Stands in for the application's side of an edit: a rename is reported as applied, a close as
    // not applied. The machine is empty for requests from this machine's daemon.
    source.edit = [&](const QUuid&, const TerminalSessions::SessionEdit& edit, const std::optional<QUuid>& machine) {
        const auto* rename = std::get_if<TerminalSessions::SessionEdit::Rename>(&edit.value);
        asked.push_back((rename ? rename->name.value_or("?").toStdString() : "close") + (machine ? " there" : " here"));
        return Platform::finished(rename != nullptr);
    };
    local.connect(R"("upgrade")");
    local.play(registry, {R"({"type":"session_edit","id":"E1","session":")" + uuid(first) + R"(","change":"close"})",
                          R"({"type":"session_edit","id":"E2","session":")" + uuid(first) +
                              R"(","change":"rename","name":"Docs"})"});
    // Edits are handled as the executor runs, so the test waits until both have been asked for
    // before it looks at the answers.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 2; }, &executor));
    EXPECT_EQ(asked, (std::vector<std::string>{"close here", "Docs here"}));
    // The first answer to be read is already E2. The close with id E1 was not applied and gets no
    // answer at all, not even a refusal.
    EXPECT_EQ(local.next<ControlRequest::SessionEditDone>().id, "E2");
    EXPECT_TRUE(local.silent());
}

TEST_F(FakeManager, TerminalsKeepRunningInADetachedDaemonOrARunningServiceJob) {
    Platform::FakeMainExecutor executor;
    EXPECT_FALSE(TerminalSessions(nullptr, executor).canKeepRunningInBackground());
    // The manager reports a running job from the start, so the two negative answers for the
    // spawned daemon below must come from its missing connection.
    put(QStringLiteral("show"), "LoadState=loaded\nActiveState=active\nSubState=running\n");
    {
        ScriptedMachine spawned(executor, false, QStringLiteral("/opt/tolva/tolvad"), {DaemonLauncher::Spawn{}});
        TerminalSessions registry(spawned.handle, executor);
        EXPECT_FALSE(registry.canKeepRunningInBackground()) << "no daemon answers yet";
        spawned.connect(R"("upgrade")");
        EXPECT_TRUE(registry.canKeepRunningInBackground()) << "the detached daemon outlives the application";
        spawned.lose();
        EXPECT_FALSE(registry.canKeepRunningInBackground());
    }
    // `show` is the text the manager prints and `status` its exit status; both are needed, since
    // the last case fails by status with nothing printed.
    struct Case {
        QByteArray show;
        int status;
        bool keeps;
    };
    const std::vector<Case> cases{
        {"LoadState=loaded\nActiveState=active\nSubState=running\n", 0, true},
        {"LoadState=loaded\nActiveState=inactive\nSubState=dead\n", 0, false},
        {"LoadState=not-found\nActiveState=inactive\nSubState=dead\n", 0, false},
        {"LoadState=loaded\nActiveState=activating\nSubState=start\n", 0, false},  // unknown
        {"", 1, false},                                                            // the manager failed
    };
    // This daemon is run as a service job and is not connected in this test, so the answer rests
    // on the manager's report alone.
    ScriptedMachine job(
        executor, false, QStringLiteral("/opt/tolva/tolvad"),
        {DaemonLauncher::Launchd{QStringLiteral("org.tolva.Tolva.daemon"), QStringLiteral("org.tolva.Tolva")}});
    TerminalSessions registry(job.handle, executor);
    // The same registry is asked each time and its answer goes from true to false, so the
    // manager's state has to be read again on each call and not remembered.
    for (const auto& c : cases) {
        put(QStringLiteral("show"), c.show);
        // Written in each round along with the text, because a status put earlier would otherwise
        // stay in force for the next case.
        put(QStringLiteral("show-status"), QByteArray::number(c.status));
        EXPECT_EQ(registry.canKeepRunningInBackground(), c.keeps) << c.show.constData();
    }
}

}  // namespace
