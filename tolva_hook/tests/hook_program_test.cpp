/*
 * Checks what the hook program lets through to its socket, mostly by running the built program and
 * comparing the received bytes with an expected header followed by the payload. A parameterised
 * table covers the agent name, session, socket and pid rules, and separate tests cover empty and
 * oversized payloads, long socket paths and a reader that never accepts. The last two tests call
 * the hook library directly instead of starting a child. In the tests with a listener, received()
 * is asked only after the sender has finished, so that an absent message really means none was
 * sent.
 */
#include "hook_harness.h"

#include "tolva_hook/hook_message.h"
#include "tolva_hook/hook_mode.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace hook_test;

namespace {

constexpr const char* session_id = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
const std::string payload = R"({"hook_event_name":"Stop"})";

std::vector<std::string> environment(const std::string& socket, std::vector<std::string> extra = {}) {
    std::vector<std::string> entries = {"TOLVA_SOCKET=" + socket, std::string("TOLVA_SESSION_ID=") + session_id,
                                        "PATH=/usr/bin:/bin"};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// A socket path of exactly `length` bytes inside the directory.
std::string path_of_length(const TempDir& dir, std::size_t length) {
    // The length must be at least that of the directory and slash, as the subtraction is unsigned
    // and would wrap. The directory has 27 bytes, so with the slash a length of 104 adds 76
    // letters.
    std::string path = dir.path() + "/";
    path += std::string(length - path.size(), 's');
    return path;
}

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> extra_environment;  // added to a valid socket and session
    std::optional<std::string> expected_header;  // none: nothing may reach the socket
    // Needed by cases that leave out a variable or give it another value: appending to the valid
    // entries could not remove one, and would leave two entries of the same name.
    bool replace_environment = false;            // use only `extra_environment`
};

class HookProgramCases : public ::testing::TestWithParam<Case> {};

TEST_P(HookProgramCases, SendsExactlyWhatTheRulesAllow) {
    const Case& c = GetParam();
    TempDir dir;
    Listener listener(dir.path() + "/hooks.sock");
    std::vector<std::string> env =
        c.replace_environment ? c.extra_environment : environment(listener.path(), c.extra_environment);
    // The listener's path exists only once the test runs, so the table writes "@" in its place.
    // The whole entry is compared, which leaves the deliberately empty "TOLVA_SOCKET=" as it is.
    for (auto& entry : env) {
        if (entry == "TOLVA_SOCKET=@") entry = "TOLVA_SOCKET=" + listener.path();
    }
    Outcome outcome = run_hook(c.arguments, env, payload);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.output, "");
    auto received = listener.received();
    if (c.expected_header) {
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(*received, *c.expected_header + payload);
    } else {
        // The streamed value is evaluated only when the expectation fails, which is when a message
        // exists to be printed.
        EXPECT_FALSE(received.has_value()) << *received;
    }
}

// Upper-case digits are valid in a session id, and the header has to carry them unchanged rather
// than in lower case.
const std::string upper_session = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";

// An unusable CLAUDE_PID costs the pid, not the message: 2147483648 is one above the 32-bit limit
// and -77 is no process, yet both cases still expect a header. The variables of other agents stop
// a claude event completely, but an empty CURSOR_VERSION counts as unset, and a set one does not
// affect amp.
INSTANTIATE_TEST_SUITE_P(
    Rules, HookProgramCases,
    ::testing::Values(
        Case{"agent_without_rule", {"amp"}, {}, header("amp", session_id)},
        Case{"further_arguments_ignored", {"amp", "extra"}, {}, header("amp", session_id)},
        Case{"no_agent", {}, {}, std::nullopt}, Case{"upper_case_agent", {"Claude"}, {}, std::nullopt},
        Case{"agent_of_32", {std::string(32, 'a')}, {}, header(std::string(32, 'a'), session_id)},
        Case{"agent_of_33", {std::string(33, 'a')}, {}, std::nullopt},
        Case{"agent_with_dot", {"a.b"}, {}, std::nullopt},
        Case{"upper_case_session",
             {"amp"},
             {"TOLVA_SOCKET=@", "TOLVA_SESSION_ID=" + upper_session},
             header("amp", upper_session),
             true},
        Case{"session_of_35",
             {"amp"},
             {"TOLVA_SOCKET=@", "TOLVA_SESSION_ID=0a1b2c3d-4e5f-6789-abcd-ef012345678"},
             std::nullopt,
             true},
        Case{"session_of_37",
             {"amp"},
             {"TOLVA_SOCKET=@", "TOLVA_SESSION_ID=0a1b2c3d-4e5f-6789-abcd-ef01234567890"},
             std::nullopt,
             true},
        Case{"session_dash_misplaced",
             {"amp"},
             {"TOLVA_SOCKET=@", "TOLVA_SESSION_ID=0a1b2c3d4-e5f-6789-abcd-ef0123456789"},
             std::nullopt,
             true},
        Case{"no_session", {"amp"}, {"TOLVA_SOCKET=@"}, std::nullopt, true},
        Case{"no_socket", {"amp"}, {std::string("TOLVA_SESSION_ID=") + session_id}, std::nullopt, true},
        Case{"empty_socket",
             {"amp"},
             {"TOLVA_SOCKET=", std::string("TOLVA_SESSION_ID=") + session_id},
             std::nullopt,
             true},
        Case{"claude_pid", {"claude"}, {"CLAUDE_PID=4321"}, header("claude", session_id, 4321)},
        Case{"claude_pid_with_plus", {"claude"}, {"CLAUDE_PID=+4321"}, header("claude", session_id, 4321)},
        Case{"claude_pid_one", {"claude"}, {"CLAUDE_PID=1"}, header("claude", session_id)},
        Case{"claude_pid_negative", {"claude"}, {"CLAUDE_PID=-77"}, header("claude", session_id)},
        Case{"claude_pid_letters", {"claude"}, {"CLAUDE_PID=abc"}, header("claude", session_id)},
        Case{"claude_pid_leading_space", {"claude"}, {"CLAUDE_PID= 42"}, header("claude", session_id)},
        Case{"claude_pid_out_of_range", {"claude"}, {"CLAUDE_PID=2147483648"}, header("claude", session_id)},
        Case{"claude_inside_cursor", {"claude"}, {"CURSOR_VERSION=1.2", "CLAUDE_PID=4321"}, std::nullopt},
        Case{"claude_inside_grok", {"claude"}, {"GROK_HOOK_EVENT=x"}, std::nullopt},
        Case{"claude_inside_devin", {"claude"}, {"DEVIN_PROJECT_DIR=/p"}, std::nullopt},
        Case{"claude_empty_cursor_version", {"claude"}, {"CURSOR_VERSION="}, header("claude", session_id)},
        Case{"cursor_version_other_agent", {"amp"}, {"CURSOR_VERSION=1"}, header("amp", session_id)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HookProgram, EmptyPayloadSendsNothing) {
    TempDir dir;
    Listener listener(dir.path() + "/hooks.sock");
    Outcome outcome = run_hook({"amp"}, environment(listener.path()), "");
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_FALSE(listener.received().has_value());
}

// Both lengths fit the socket address, so the listener can bind either one. The missing message at
// 104 therefore comes from program_mode's limit of 103 and not from a failed connect.
TEST(HookProgram, SocketPathOf103BytesIsUsedAnd104IsNot) {
    TempDir dir;
    for (std::size_t length : {103u, 104u}) {
        Listener listener(path_of_length(dir, length));
        Outcome outcome = run_hook({"amp"}, environment(listener.path()), payload);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(listener.received().has_value(), length == 103) << length;
        unlink(listener.path().c_str());
    }
}

TEST(HookProgram, PayloadLimitHoldsAtItsBoundary) {
    // 33,554,432 bytes still pass the size test in read_payload, which rejects only what goes
    // beyond the limit; one more byte makes it discard everything collected so far.
    for (std::size_t size : {hook::max_payload, hook::max_payload + 1}) {
        TempDir dir;
        Listener listener(dir.path() + "/hooks.sock");
        std::string big(size, 'x');
        // Distinct end bytes make a lost first or last byte visible, which a run of equal letters
        // would hide.
        big.front() = '{';
        big.back() = '}';
        Outcome outcome = run_hook({"amp"}, environment(listener.path()), big);
        EXPECT_EQ(outcome.exit_status, 0);
        // An oversized payload is still read to its end, so the agent writing it does not run into
        // a closed or full pipe.
        EXPECT_TRUE(outcome.input_drained) << "standard input was not read to its end";
        auto received = listener.received();
        if (size == hook::max_payload) {
            ASSERT_TRUE(received.has_value());
            std::string expected = header("amp", session_id);
            // The size is settled first, so the comparisons below stay within the string.
            // Comparing by number also keeps a failure from printing 32 MiB of text.
            ASSERT_EQ(received->size(), expected.size() + size);
            EXPECT_EQ(received->compare(0, expected.size(), expected), 0);
            EXPECT_TRUE(received->compare(expected.size(), size, big) == 0);
        } else {
            EXPECT_FALSE(received.has_value());
        }
    }
}

// A reader that never accepts must not keep the agent waiting: the program gives up and
// exits 0, whether the connection stalls in connect (queue full) or in writing.
TEST(HookProgram, GivesUpOnSocketThatNeverAccepts) {
    for (bool queue_full : {false, true}) {
        TempDir dir;
        Listener listener(dir.path() + "/hooks.sock", Listener::Accepts::never);
        int occupant = -1;
        if (queue_full) {
            // This connection takes the one place in the queue of a listener with backlog 0, so
            // the program's own connect has to wait. It ends through the send time-out that
            // send_message sets before connecting.
            occupant = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // copy adds no zero byte; the zeroed address supplies it.
            listener.path().copy(address.sun_path, listener.path().size());
            ASSERT_EQ(connect(occupant, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        // 8 MiB is far more than a socket buffer normally takes, so the write stalls with nobody
        // reading. A short message would fit into the buffer and the program would end without
        // testing the deadline. The size also stays below max_payload, so the event is not dropped
        // beforehand.
        std::string big(8 * 1024 * 1024, 'x');
        Outcome outcome = run_hook({"amp"}, environment(listener.path()), big);
        // A program that hung would be killed after the harness's 30 seconds and give -1; the
        // ten-second send deadline ends well before that.
        EXPECT_EQ(outcome.exit_status, 0) << (queue_full ? "queue full" : "never reads");
        if (occupant >= 0) close(occupant);
    }
}

TEST(HookMode, DaemonModeLeavesLongPathsToConnect) {
    TempDir dir;
    std::string message = header("amp", session_id) + payload;
    // Pointers let the expectation below tell the modes apart by address. The path has 104 bytes:
    // over the program's 103, so send_message returns before opening a socket, but within the
    // daemon's 107, so it connects.
    for (const hook::Mode* mode : {&hook::program_mode, &hook::daemon_mode}) {
        Listener listener(path_of_length(dir, 104));
        hook::send_message(*mode, listener.path(), message);
        auto received = listener.received();
        EXPECT_EQ(received.has_value(), mode == &hook::daemon_mode);
        if (received) {
            EXPECT_EQ(*received, message);
        }
        // Both rounds use the same path, and the second bind would fail if the first socket's file
        // were still there.
        unlink(listener.path().c_str());
    }
}

TEST(HookMessage, DecimalPidParsing) {
    struct Row {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // The rows sit on both sides of the limits. INT32_MIN has its own row because its digits,
    // 2147483648, are too large as a positive value: reading them first and negating afterwards
    // would reject it. A lone sign, a trailing space and a "0x" prefix show that the whole text
    // must be a number.
    for (const Row& row : std::initializer_list<Row>{{"42", 42},
                                                     {"+42", 42},
                                                     {"-2147483648", INT32_MIN},
                                                     {"2147483647", INT32_MAX},
                                                     {"2147483648", std::nullopt},
                                                     {"99999999999999999999999", std::nullopt},
                                                     {"", std::nullopt},
                                                     {"+", std::nullopt},
                                                     {"4 ", std::nullopt},
                                                     {"0x10", std::nullopt}}) {
        EXPECT_EQ(hook::parse_decimal_i32(row.text), row.value) << row.text;
    }
}

}  // namespace
