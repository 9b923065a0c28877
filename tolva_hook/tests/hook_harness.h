#pragma once

// Runs the real hook program against a real unix socket and reports what reached it.

#include <atomic>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace hook_test {

// A fresh directory under /tmp (short, so socket paths stay well inside the address size).
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A listening unix socket; one connection is accepted and read to its end on a thread,
// unless the listener is told never to accept.
class Listener {
public:
    enum class Accepts { yes, never };
    explicit Listener(std::string path, Accepts accepts = Accepts::yes);
    ~Listener();
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // Call once the hook program has ended: its connection, if any, is queued by then.
    std::optional<std::string> received();

private:
    void collect();
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> done_{false};
    std::optional<std::string> message_;
    std::thread thread_;
};

// How the hook program's parent looks.
enum class Parent {
    test,                    // the test process itself
    shell_with_terminal,     // a shell leading a new session on its own pseudo-terminal
    shell_without_terminal,  // a shell leading a new session without any terminal
};

struct Run {
    std::vector<std::string> arguments;    // after the program name
    std::vector<std::string> environment;  // "NAME=value", the whole environment
    std::string payload;
    Parent parent = Parent::test;
    std::string program;  // defaults to the built tolva-hook
};

struct Outcome {
    int exit_status = -1;        // -1 when it did not end in time or ended by a signal
    bool input_drained = false;  // every payload byte went into its pipe
    std::string output;          // standard output and error together
    pid_t shell_pid = 0;         // the shell's pid for the shell parents
};

std::string hook_program();
Outcome run_hook(const Run& run);
inline Outcome run_hook(std::vector<std::string> arguments, std::vector<std::string> environment, std::string payload,
                        Parent parent = Parent::test, std::string program = {}) {
    return run_hook(Run{std::move(arguments), std::move(environment), std::move(payload), parent, std::move(program)});
}

// The header the program writes, for comparisons.
std::string header(const std::string& agent, const std::string& session, std::optional<long> pid = {});

}  // namespace hook_test
