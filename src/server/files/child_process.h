#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/files/io_error.h"

namespace server::files {

using Environment = std::map<std::string, std::string>;

// The entries "NAME=value" of an environment block; the first of duplicate names wins.
Environment environment_of(char** entries);

// The daemon's own environment.
Environment process_environment();

struct ChildSpec {
    std::string program;  // looked up on the PATH of `environment` unless it holds a "/"
    std::vector<std::string> args;
    Environment environment;
    std::optional<std::string> directory;
    bool stdin_pipe = false;  // otherwise the null device
    bool stdout_pipe = true;
    bool stderr_pipe = true;
};

// A child process in a session (and process group) of its own, reached through close-on-exec pipes.
// Dropping it before it was waited for kills the whole group.
class Child {
public:
    using Pipe = boost::asio::posix::stream_descriptor;
    // Standard input is a socket: writing to a child that ended is an error, not SIGPIPE.
    using Input = boost::asio::local::stream_protocol::socket;

    static std::expected<Child, IoError> spawn(const boost::asio::any_io_executor& executor,
                                               const ChildSpec& child_spec);

    Child(Child&&) noexcept;
    Child& operator=(Child&&) noexcept;
    ~Child();

    int pid() const;
    std::optional<Input> take_stdin();
    Pipe* stdout_pipe();
    Pipe* stderr_pipe();
    void close_stdin();

    // Waits for the exit: its code, or -1 when a signal ended it or the wait failed.
    boost::asio::awaitable<int> wait();

private:
    struct State;
    explicit Child(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

struct Finished {
    std::string stdout_bytes;
    int status = -1;
};

// Kills the process group of every child still running: the daemon is ending, and nobody is
// left to read them. A child also dies should the daemon be killed.
void end_running_children();

// Runs a child to its end on the calling thread, collecting its standard output; none when it
// cannot start or outlives `time_limit` (it is killed then). Standard error is discarded.
std::optional<Finished> run_to_end(ChildSpec child_spec, std::chrono::milliseconds time_limit);

}  // namespace server::files
