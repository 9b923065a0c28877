// Real sessions end to end: a real daemon, `tolvad attach` clients in tmux panes, and a
// control connection watching the events.

#include "TestSupport/Waiting.h"
#include "server/tests/handoff_daemon.h"
#include "tests/tmux_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>

using namespace tolvad_test;

namespace {

using Testing::until;

// Whether the pane comes to show `text`.
bool shows(Tmux& tmux, const std::string& window, const std::string& text) {
    // Polls what the pane displays at the moment: text that has scrolled off, or is broken over
    // two rows, is not found.
    return until([&] { return tmux.screen(window).find(text) != std::string::npos; });
}

// Types a command whose output differs from its echo, and waits for the output.
bool ready(Tmux& tmux, const std::string& window, const std::string& mark) {
    // For the mark "READY" the typed line shows "READY-$((40+2))", so "READY-42" on the screen
    // means that a shell has evaluated it.
    tmux.type(window, "echo " + mark + "-$((40+2))");
    return shows(tmux, window, mark + "-42");
}

// A control connection that keeps every event it has read.
class Control {
public:
    // The daemon's welcome is read later as a line like the others and kept among the events; the
    // matchers pass over it by its type.
    explicit Control(const std::filesystem::path& socket) : client_(socket) {
        client_.send("{\"role\":\"control\",\"protocol\":1}\n");
    }
    void send(const nlohmann::json& request) { client_.send(request.dump() + "\n"); }
    // The first event, seen before or arriving in the test's patience, that matches.
    std::optional<nlohmann::json> event(const std::function<bool(const nlohmann::json&)>& matches) {
        // Events read while waiting for another one are looked through first, so callers may ask
        // in a different order than the events came. A match is not removed and can match again.
        for (const auto& seen : events_)
            if (matches(seen)) return seen;
        const auto deadline = std::chrono::steady_clock::now() + Testing::patience;
        while (std::chrono::steady_clock::now() < deadline) {
            // Each line gets just the time that is left, so a stream of unrelated events cannot
            // stretch the wait.
            auto line = client_.line(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
            if (!line) return std::nullopt;
            auto event = nlohmann::json::parse(*line, nullptr, false);
            // Kept before it is tested, so an event that does not match now can still answer a
            // later call.
            events_.push_back(event);
            if (matches(event)) return event;
        }
        return std::nullopt;
    }
    std::optional<nlohmann::json> event_of(const std::string& type, const std::string& session) {
        // The defaults let an event without these fields count as no match instead of throwing.
        return event(
            [&](const nlohmann::json& e) { return e.value("type", "") == type && e.value("session", "") == session; });
    }

private:
    Client client_;
    std::vector<nlohmann::json> events_;
};

// Every test gets a fresh fixture: its own daemon, tmux server, files and session id. Clients are
// started in panes and typed into through tmux; results come back through the screen, through
// files the shell writes, and through the events of a Control.
class SessionEndToEnd : public ::testing::Test {
protected:
    // The members are built before this runs: the daemon has been given the path of the home
    // already, and the folder is there before a test starts its first pane.
    void SetUp() override { std::filesystem::create_directory(home()); }

    // An empty home, so the shell reads none of the user's own start-up files.
    std::filesystem::path home() const { return files.path() / "home"; }

    // The pane command: an attach client whose exit status lands in "<window>.status".
    std::string attach_command(const std::string& window, const std::string& options = "",
                               const std::string& env = "") {
        // `env` is placed after the fixed assignments, so a test may override them. The status is
        // written directly after the client ends, while `$?` is still its own; the sleep then
        // keeps the pane open so that its last screen can be read.
        return "env LANG=C.UTF-8 HOME=" + home().string() +
               " GHOSTTY_RESOURCES_DIR=" TOLVA_BUILD_DIR "/share/tolva/ghostty " + env + " " + tolvad_program +
               " attach --dir " + daemon.dir().string() + " --session " + session + " " + options + "; echo $? > " +
               status_path(window).string() + "; sleep 600";
    }
    std::filesystem::path status_path(const std::string& window) { return files.path() / (window + ".status"); }
    std::optional<int> status_of(const std::string& window) {
        // The shell creates the file before it writes the number, so the line feed, not the file's
        // existence, tells that the status is complete.
        if (!until([&] { return read_file(status_path(window)).ends_with("\n"); })) return std::nullopt;
        return std::stoi(read_file(status_path(window)));
    }
    // What `stty size` reports in the session, typed into `window`.
    std::string session_size(const std::string& window) {
        // A new name for each reading, so that the answer to an earlier one is not taken for this
        // one.
        const auto path = files.path() / ("size" + std::to_string(++size_reads));
        // The rename makes the file appear with its content complete; waiting for it to exist is
        // then enough.
        tmux.type(window, "stty size > " + path.string() + ".tmp && mv " + path.string() + ".tmp " + path.string());
        until([&] { return std::filesystem::exists(path); });
        const std::string text = read_file(path);
        // Rows come first: a terminal of 100 columns and 30 rows gives "30 100".
        return text.substr(0, text.find('\n'));
    }

    // Declared before `daemon`, whose initializer calls home() and so needs `files`. Destruction
    // runs the other way: the tmux server goes first, then the daemon, then the folder they used.
    TempDir files;
    Daemon daemon{{"HOME=" + home().string()}};  // the base of remote sessions
    Tmux tmux;
    // attach_command() passes the same id for every window, which is what brings clients "a" and
    // "b" of a test to one session.
    std::string session = random_session_id();
    int size_reads = 0;
};

}  // namespace

TEST_F(SessionEndToEnd, LoginShellEnvironmentDirectoryEventsAndExitStatus) {
    // Connected before the client starts, so that the session is created while this connection is
    // open.
    Control control(daemon.socket());
    tmux.start(
        "a", 100, 30,
        attach_command("a", "",
                       "SHLVL=5 TOLVA_MARK=kept TOLVA_SHELL=/bin/bash TOLVA_STARTUP_COMMAND='echo STARTED-$((1+1))'"));
    // The daemon types the start-up command after the first prompt: nothing is typed before it, so
    // that it cannot land between a line of ours and its Enter.
    ASSERT_TRUE(shows(tmux, "a", "STARTED-2")) << tmux.screen("a");
    ASSERT_TRUE(ready(tmux, "a", "READY")) << tmux.screen("a");
    EXPECT_TRUE(control.event_of("created", session));

    const auto env_file = files.path() / "env";
    // Written aside and renamed, so the wait below cannot end on a half-written list.
    tmux.type("a", "env > " + env_file.string() + ".tmp && mv " + env_file.string() + ".tmp " + env_file.string());
    ASSERT_TRUE(until([&] { return std::filesystem::exists(env_file); }));
    std::map<std::string, std::string> env;
    std::istringstream lines(read_file(env_file));
    for (std::string line; std::getline(lines, line);)
        if (auto equals = line.find('='); equals != std::string::npos)
            env[line.substr(0, equals)] = line.substr(equals + 1);
    EXPECT_EQ(env["TOLVA_MARK"], "kept");  // the client's environment is the base of a local session
    EXPECT_EQ(env["TOLVA_SOCKET"], daemon.hooks().string());
    // A shell adds one to the level it inherits: the client's 5 would show as 6, while a start
    // without a level shows as 1.
    EXPECT_EQ(env["SHLVL"], "1");  // the client's level is not taken over
    // contains() rather than env[...], which would add the name it looks for.
    EXPECT_FALSE(env.contains("TOLVA_STARTUP_COMMAND"));
    EXPECT_FALSE(env.contains("TOLVA_SHELL"));
    EXPECT_TRUE(env.contains("TERM"));

    // No output to wait for here: the change of folder is seen through the event.
    tmux.type("a", "cd /tmp");
    const auto directory = control.event([&](const nlohmann::json& e) {
        return e.value("type", "") == "directory" && e.value("session", "") == session && e.value("path", "") == "/tmp";
    });
    EXPECT_TRUE(directory);

    tmux.type("a", "exit 3");
    // The shell's status arrives twice, as the exit status of the attach client and in the event
    // below. A client that never ends gives no value, which is not equal to 3.
    EXPECT_EQ(status_of("a"), 3);
    const auto exited = control.event_of("exited", session);
    ASSERT_TRUE(exited);
    EXPECT_EQ((*exited)["status"], 3);
}

TEST_F(SessionEndToEnd, ASecondClientGetsTheScreenThenLiveOutput) {
    tmux.start("a", 100, 30, attach_command("a"));
    ASSERT_TRUE(ready(tmux, "a", "READY")) << tmux.screen("a");
    // printf reuses its format for each argument and so prints three lines. The typed command
    // holds "line-%s", so "line-3" can come from the output alone.
    tmux.type("a", "printf '\\033[1;31mred\\033[0m line-%s\\n' 1 2 3");
    ASSERT_TRUE(shows(tmux, "a", "line-3"));

    // Of the same size as "a", so that the two screens can be compared as they are. The text was
    // printed before this client came, so it has to be handed over.
    tmux.start("b", 100, 30, attach_command("b", "--guest"));
    // Polled, since the second client's pane fills some time after it starts. The cursor is then
    // read once, when the screens agree.
    EXPECT_TRUE(until([&] { return tmux.screen("b") == tmux.screen("a"); })) << "first:\n"
                                                                             << tmux.screen("a") << "\nsecond:\n"
                                                                             << tmux.screen("b");
    EXPECT_EQ(tmux.cursor("b"), tmux.cursor("a"));
    // Bold red either way tmux spells it: the basic colour or its palette index.
    const std::string styled = tmux.styled_screen("b");
    EXPECT_TRUE(styled.find("\x1b[1m\x1b[31mred") != std::string::npos ||
                styled.find("\x1b[1m\x1b[38;5;1mred") != std::string::npos)
        << styled;

    // Output made while both are attached must reach both, unlike the text above.
    tmux.type("a", "echo LIVE-$((1+1))");
    EXPECT_TRUE(shows(tmux, "a", "LIVE-2"));
    EXPECT_TRUE(shows(tmux, "b", "LIVE-2"));
}

TEST_F(SessionEndToEnd, ANewBaseClientReplacesTheOldOne) {
    tmux.start("a", 100, 30, attach_command("a"));
    ASSERT_TRUE(ready(tmux, "a", "READY")) << tmux.screen("a");
    // Without "--guest", unlike the second client of the test before: this one takes the place of
    // "a" instead of joining it.
    tmux.start("b", 100, 30, attach_command("b"));
    // Being replaced is a normal end for the old client, not an error.
    EXPECT_EQ(status_of("a"), 0);
    // Printed before "b" came, so it shows that "b" reached the same session and not a new one.
    EXPECT_TRUE(shows(tmux, "b", "READY-42"));
    ASSERT_TRUE(ready(tmux, "b", "AGAIN"));
}

TEST_F(SessionEndToEnd, AWatchingDriverSetsTheSizeUntilItLeaves) {
    Control control(daemon.socket());
    tmux.start("a", 100, 30, attach_command("a"));
    ASSERT_TRUE(ready(tmux, "a", "READY")) << tmux.screen("a");
    EXPECT_EQ(session_size("a"), "30 100");

    tmux.start("b", 120, 40, attach_command("b", "--guest"));
    // The new size may take a moment to arrive, so the question is typed again until the answer is
    // right; session_size() uses a new file each time.
    EXPECT_TRUE(until([&] { return session_size("a") == "40 120"; }));
    // A "driver" event with a "device" says who sets the size; the one without it, awaited below,
    // says that nobody does any more.
    const auto driving = control.event([&](const nlohmann::json& e) {
        return e.value("type", "") == "driver" && e.value("session", "") == session && e.contains("device");
    });
    EXPECT_TRUE(driving);

    tmux.stop("b");  // the driving client goes; the base size comes back
    EXPECT_TRUE(until([&] { return session_size("a") == "30 100"; }));
    const auto released = control.event([&](const nlohmann::json& e) {
        return e.value("type", "") == "driver" && e.value("session", "") == session && !e.contains("device");
    });
    EXPECT_TRUE(released);
}

TEST_F(SessionEndToEnd, ClosingASessionWhoseShellIgnoresHangUp) {
    Control control(daemon.socket());
    tmux.start("a", 100, 30, attach_command("a"));
    ASSERT_TRUE(ready(tmux, "a", "READY")) << tmux.screen("a");
    const auto pid_file = files.path() / "pid";
    // An empty trap makes the shell ignore the hang-up signal, so hanging up the terminal alone
    // will not end it. `$$` is the shell's own process id.
    tmux.type("a", "trap '' HUP; echo $$ > " + pid_file.string() + ".tmp && mv " + pid_file.string() + ".tmp " +
                       pid_file.string());
    ASSERT_TRUE(until([&] { return std::filesystem::exists(pid_file); }));
    const pid_t shell = std::stoi(read_file(pid_file));
    // Signal 0 delivers nothing and just tells whether the process exists. Without this check a
    // wrong id would let the last expectation pass.
    ASSERT_EQ(::kill(shell, 0), 0);

    control.send({{"type", "close"}, {"session", session}});
    EXPECT_TRUE(control.event_of("exited", session));
    // Whatever the status is: what matters is that the client ends.
    EXPECT_TRUE(status_of("a"));
    // A process that has ended still answers signal 0 until it is reaped, hence the wait.
    EXPECT_TRUE(until([&] { return ::kill(shell, 0) != 0; }));
}

TEST_F(SessionEndToEnd, TheClientReattachesAfterAHandOffAndKeepsTheShell) {
    tmux.start("a", 100, 30, attach_command("a"));
    ASSERT_TRUE(ready(tmux, "a", "BEFORE")) << tmux.screen("a");
    const auto pid_file = files.path() / "pid";
    tmux.type("a", "echo $$ > " + pid_file.string());
    // This file is written in place, so the wait is for its line feed rather than for its
    // existence.
    ASSERT_TRUE(until([&] { return read_file(pid_file).ends_with("\n"); }));

    ASSERT_TRUE(upgrade_to(daemon, std::nullopt));
    EXPECT_TRUE(shows(tmux, "a", "BEFORE-42"));  // the screen comes back with the new connection
    ASSERT_TRUE(ready(tmux, "a", "AFTER")) << tmux.screen("a");
    // A second file, so that the id from before the hand-off stays for the comparison.
    tmux.type("a", "echo $$ > " + pid_file.string() + "2");
    ASSERT_TRUE(until([&] { return read_file(pid_file.string() + "2").ends_with("\n"); }));
    // The same process id means the same shell: it was carried over, not started anew with an old
    // screen.
    EXPECT_EQ(read_file(pid_file.string() + "2"), read_file(pid_file));
}

TEST_F(SessionEndToEnd, ARemoteSessionTakesOnlyTheTerminalIdentityOfTheClient) {
    tmux.start("a", 100, 30, attach_command("a", "--remote", "TOLVA_MARK=client TOLVA_PROMPT=p1"));
    ASSERT_TRUE(ready(tmux, "a", "READY")) << tmux.screen("a");
    const auto env_file = files.path() / "env";
    tmux.type("a", "env > " + env_file.string() + ".tmp && mv " + env_file.string() + ".tmp " + env_file.string());
    ASSERT_TRUE(until([&] { return std::filesystem::exists(env_file); }));
    // The added line feed lets the first line be found like the others: a search for "\nNAME="
    // matches a name at the start of a line and not the tail of a longer one.
    const std::string env = "\n" + read_file(env_file);
    EXPECT_EQ(env.find("\nTOLVA_MARK="), std::string::npos);  // the daemon's own environment is the base
    // Both variables were set on the client alone, and this is the one of the two that is passed
    // on.
    EXPECT_NE(env.find("\nTOLVA_PROMPT=p1\n"), std::string::npos);
    EXPECT_NE(env.find("\nTOLVA_SOCKET=" + daemon.hooks().string() + "\n"), std::string::npos);
}
