#pragma once

// Runs the built tolvad as a child process, and talks to a daemon over its real sockets.

#include "TestSupport/Waiting.h"
#include "base/fd.h"
#include "base/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tolvad_test {

using namespace std::chrono_literals;

inline const std::string tolvad_program = TOLVA_BUILD_DIR "/libexec/tolva/tolvad";

// A unique, empty temporary directory, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvad-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct Finished {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

inline int decode_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// Limits on open descriptors for one child alone: this process keeps its own, which it
// could not raise again once lowered, and which may be below what it holds open already.
struct DescriptorLimits {
    unsigned long soft = 0;
    unsigned long hard = 0;
};

// A running child with its standard output and error captured in files.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {},
            const std::string& program = tolvad_program, std::optional<DescriptorLimits> limits = std::nullopt) {
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        std::vector<std::string> argv_text;
        if (limits) {
            // The shell lowers them, the soft one first, and becomes the program, which keeps
            // its process id.
            argv_text = {"/bin/sh", "-c",
                         "ulimit -S -n " + std::to_string(limits->soft) + " && ulimit -H -n " +
                             std::to_string(limits->hard) + " && exec \"$0\" \"$@\""};
        }
        argv_text.push_back(program);
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        const std::vector<char*> argv = base::null_terminated(argv_text);
        std::vector<std::string> env_text = extra_env;
        auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
        for (char** entry = environ; *entry; ++entry) {
            const bool replaced = std::any_of(extra_env.begin(), extra_env.end(), [&](const std::string& extra) {
                return name_of(extra) == name_of(*entry);
            });
            if (!replaced) env_text.emplace_back(*entry);
        }
        const std::vector<char*> envp = base::null_terminated(env_text);
        base::SpawnActions actions({.out = fileno(out_), .err = fileno(err_)});
        if (posix_spawn(&pid_, argv[0], actions.get(), nullptr, argv.data(), envp.data()) != 0)
            throw std::runtime_error("posix_spawn");
    }
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::fclose(out_);
        std::fclose(err_);
    }
    pid_t pid() const { return pid_; }

    // Waits for the exit; nothing when it takes longer than `limit`.
    std::optional<Finished> wait(std::chrono::milliseconds limit = Testing::patience) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int raw = 0;
        while (waitpid(pid_, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
        pid_ = -1;
        Finished finished{decode_status(raw), read_all(out_), read_all(err_)};
        return finished;
    }
    bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    static std::string read_all(std::FILE* file) {
        std::fflush(file);
        std::rewind(file);
        return drain(fileno(file));
    }
    pid_t pid_ = -1;
    std::FILE* out_;
    std::FILE* err_;
};

// The resident memory of a process, in KiB.
inline long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

// The daemon's largest resident size while it lives, sampled until it is stopped.
class PeakMemory {
public:
    explicit PeakMemory(pid_t pid)
        : pid_(pid), thread_([this] {
              while (!stop_) {
                  peak_ = std::max(peak_.load(), resident_kib(pid_));
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~PeakMemory() {
        stop_ = true;
        thread_.join();
    }
    long kib() const { return std::max(peak_.load(), resident_kib(pid_)); }

private:
    pid_t pid_;
    std::atomic<bool> stop_ = false;
    std::atomic<long> peak_ = 0;
    std::thread thread_;
};

// How long a thread has waited for a processor since it began, as the kernel counts it in
// that thread's `schedstat`; none when the thread is gone.
inline std::optional<std::chrono::nanoseconds> processor_wait_in(const std::filesystem::path& schedstat) {
    std::ifstream stat(schedstat);
    long long running = 0, waiting = 0;
    if (!(stat >> running >> waiting)) return std::nullopt;
    return std::chrono::nanoseconds(waiting);
}

// How long the calling thread has waited for a processor since it began.
inline std::chrono::nanoseconds waited_for_a_processor() {
    return processor_wait_in("/proc/thread-self/schedstat").value_or(std::chrono::nanoseconds::zero());
}

// The process's proportional share of the memory it maps, in KiB: shared pages count divided
// among their users.
inline long proportional_kib(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.starts_with("Pss:")) return std::stol(line.substr(4));
    return 0;
}

// How often each thread of process `pid` has gone to sleep and been woken, by thread id:
// each thread a key's way passes through adds one per key.
inline std::map<long, long> thread_wakes(pid_t pid) {
    std::map<long, long> wakes;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        constexpr std::string_view field = "voluntary_ctxt_switches:";
        for (std::string line; std::getline(status, line);)
            if (line.starts_with(field))
                wakes[std::stol(task.path().filename())] = std::stol(line.substr(field.size()));
    }
    return wakes;
}

// How long each thread of process `pid` has waited for a processor since it began, by thread id.
inline std::map<long, std::chrono::nanoseconds> threads_waited_for_a_processor(pid_t pid) {
    std::map<long, std::chrono::nanoseconds> waited;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        if (const auto wait = processor_wait_in(task.path() / "schedstat"))
            waited[std::stol(task.path().filename())] = *wait;
    return waited;
}

// Watches, from its making until it goes, the most any one thread of process `pid` waited for
// a processor within a stretch of `stretch`.
class ProcessorWaits {
public:
    ProcessorWaits(pid_t pid, std::chrono::milliseconds stretch)
        : watching_([this, pid, stretch] {
              constexpr int looks_per_stretch = 5;
              std::deque<std::map<long, std::chrono::nanoseconds>> looks;
              while (!done_) {
                  looks.push_back(threads_waited_for_a_processor(pid));
                  if (looks.size() > looks_per_stretch + 1) looks.pop_front();
                  for (const auto& [thread, waited] : looks.back()) {
                      const auto earlier = looks.front().find(thread);
                      const auto since = waited - (earlier == looks.front().end() ? waited : earlier->second);
                      most_ = std::max(most_.load(), since);
                  }
                  std::this_thread::sleep_for(stretch / looks_per_stretch);
              }
          }) {}
    ~ProcessorWaits() {
        done_ = true;
        watching_.join();
    }
    std::chrono::nanoseconds most() const { return most_; }

private:
    std::atomic<bool> done_ = false;
    std::atomic<std::chrono::nanoseconds> most_{};
    std::thread watching_;
};

// Each thread's wakes between two counts, busiest first; a thread started since counts from none.
inline std::vector<long> wakes_since(const std::map<long, long>& before, const std::map<long, long>& now) {
    std::vector<long> since;
    for (const auto& [thread, wakes] : now) {
        const auto earlier = before.find(thread);
        since.push_back(wakes - (earlier == before.end() ? 0 : earlier->second));
    }
    std::sort(since.begin(), since.end(), std::greater<>());
    return since;
}

inline Finished run_tolvad(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    Process process(args, env);
    auto finished = process.wait();
    if (!finished) throw std::runtime_error("tolvad did not finish");
    return *finished;
}

// A connected unix stream socket, or -1.
inline int connect_unix(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool wait_for_socket(const std::filesystem::path& path, std::chrono::milliseconds limit = Testing::patience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (int fd = connect_unix(path); fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// One client connection that reads whole lines.
class Client {
public:
    explicit Client(const std::filesystem::path& path) : fd_(connect_unix(path)) {}
    bool connected() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }

    void send(const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    // The next line without its line feed; nothing at the end of the stream or on time-out.
    std::optional<std::string> line(std::chrono::milliseconds limit = Testing::patience) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string text = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return text;
            }
            if (!fill(deadline)) return std::nullopt;
        }
    }

    // Exactly `count` bytes; nothing at the end of the stream or on time-out.
    std::optional<std::string> bytes(std::size_t count, std::chrono::milliseconds limit = Testing::patience) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (buffer_.size() < count)
            if (!fill(deadline)) return std::nullopt;
        std::string taken = buffer_.substr(0, count);
        buffer_.erase(0, count);
        return taken;
    }

    // True when the daemon closes the connection before `limit` without sending anything.
    bool closed_silently(std::chrono::milliseconds limit = Testing::patience) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (fill(deadline)) {}
        return eof_ && buffer_.empty();
    }

private:
    bool fill(std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd wanted{fd_.get(), POLLIN, 0};
        if (::poll(&wanted, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[65536];
        const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    base::Fd fd_;
    std::string buffer_;
    bool eof_ = false;
};

// Hook connections that each sent one byte and then nothing, each opened again as soon as the
// daemon closes it, held until the crowd is let go.
class StalledHookCrowd {
public:
    StalledHookCrowd(const std::filesystem::path& hooks, std::size_t size)
        : thread_([this, hooks, size] {
              std::vector<std::unique_ptr<Client>> held(size);
              auto open = [&](std::unique_ptr<Client>& place) {
                  place = std::make_unique<Client>(hooks);
                  place->send("{");
              };
              for (auto& place : held) open(place);
              std::vector<pollfd> watched(held.size());
              while (!stop_) {
                  for (std::size_t i = 0; i < held.size(); ++i) watched[i] = {held[i]->fd(), POLLRDHUP, 0};
                  if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
                  for (std::size_t i = 0; i < held.size(); ++i) {
                      if (watched[i].revents == 0) continue;
                      open(held[i]);
                      ++reopened_;
                  }
              }
          }) {}
    ~StalledHookCrowd() {
        stop_ = true;
        thread_.join();
    }
    StalledHookCrowd(const StalledHookCrowd&) = delete;
    StalledHookCrowd& operator=(const StalledHookCrowd&) = delete;

    // How many connections the daemon has closed and the crowd opened again.
    std::size_t reopened() const { return reopened_; }

private:
    std::atomic<bool> stop_ = false;
    std::atomic<std::size_t> reopened_ = 0;
    std::thread thread_;
};

// The real hook program started as an agent's hook starts it, sending the event read from
// `payload` for `session`.
inline std::unique_ptr<Process> start_hook_program(const std::filesystem::path& hooks, const std::string& session,
                                                   const std::filesystem::path& payload) {
    return std::make_unique<Process>(
        std::vector<std::string>{"-c", "\"$HOOK\" claude < \"$EVENT_FILE\""},
        std::vector<std::string>{"EVENT_FILE=" + payload.string(), "HOOK=" TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook",
                                 "TOLVA_SOCKET=" + hooks.string(), "TOLVA_SESSION_ID=" + session,
                                 "CLAUDE_PID=", "CURSOR_VERSION=", "GROK_HOOK_EVENT=", "DEVIN_PROJECT_DIR="},
        "/bin/sh");
}

// Whether the hook program ran to its end.
inline bool hook_program_ended(Process& agent) {
    const auto finished = agent.wait();
    return finished && finished->status == 0;
}

// The real hook program run as an agent's hook runs it; false when it did not run.
inline bool run_hook_program(const std::filesystem::path& hooks, const std::string& session,
                             const std::filesystem::path& payload) {
    return hook_program_ended(*start_hook_program(hooks, session, payload));
}

// Complete hook messages of the given payload for `session`, sent from `senders` threads one
// after another as fast as the daemon takes them, until the flood is dropped.
class HookFlood {
public:
    HookFlood(const std::filesystem::path& hooks, const std::string& session, const std::string& payload, int senders) {
        const std::string message = "{\"agent\":\"claude\",\"session\":\"" + session + "\"}\n" + payload;
        for (int i = 0; i < senders; ++i)
            threads_.emplace_back([this, hooks, message] {
                while (!stop_) {
                    Client hook(hooks);
                    hook.send(message);
                    ++sent_;
                }
            });
    }
    ~HookFlood() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
    }
    HookFlood(const HookFlood&) = delete;
    HookFlood& operator=(const HookFlood&) = delete;

    std::size_t sent() const { return sent_; }

private:
    std::atomic<bool> stop_ = false;
    std::atomic<std::size_t> sent_ = 0;
    std::vector<std::thread> threads_;
};

// Whether a control hello on `socket` is answered: the main loop then runs, with its
// SIGTERM handling in place.
inline bool wait_until_serving(const std::filesystem::path& socket) {
    if (!wait_for_socket(socket)) return false;
    Client client(socket);
    client.send("{\"role\":\"control\",\"protocol\":1}\n");
    return client.line().has_value();
}

// A daemon started on a fresh directory, stopped with SIGTERM at the end.
class Daemon {
public:
    explicit Daemon(std::vector<std::string> extra_env = {}, const std::string& program = tolvad_program,
                    std::optional<DescriptorLimits> limits = std::nullopt)
        : paths_dir_(dir_.path() / "d"),
          process_({"server", "--dir", paths_dir_.string()}, std::move(extra_env), program, limits) {
        if (!wait_until_serving(socket())) throw std::runtime_error("daemon did not come up");
    }
    ~Daemon() {
        if (process_.running()) ::kill(process_.pid(), SIGTERM);
        process_.wait();
    }
    const std::filesystem::path& dir() const { return paths_dir_; }
    std::filesystem::path socket() const { return paths_dir_ / "daemon.sock"; }
    std::filesystem::path hooks() const { return paths_dir_ / "hooks.sock"; }
    Process& process() { return process_; }

private:
    TempDir dir_;
    std::filesystem::path paths_dir_;
    Process process_;
};

}  // namespace tolvad_test
