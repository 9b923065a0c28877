#pragma once

// Upgrading a real tolvad: newer builds of it, control and attach connections that follow
// it through the upgrade, and its open descriptors.

#include "session_clients.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace tolvad_test {

inline constexpr const char* control_hello = "{\"role\":\"control\",\"protocol\":1}\n";

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void write_program(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A copy of the built daemon with one byte appended: the same program, another build.
inline std::filesystem::path newer_build(const std::filesystem::path& dir) {
    const auto path = dir / "tolvad-newer";
    write_program(path, read_file(tolvad_program) + '\n');
    return path;
}

// A shell that draws a large coloured screen, says "ready" and then echoes each line as
// "got <line>"; written into `dir` with its screen's text.
inline std::filesystem::path large_screen_shell(const std::filesystem::path& dir) {
    std::ofstream(dir / "coloured.txt", std::ios::binary) << coloured_screen_text();
    const auto shell = dir / "shell.sh";
    write_program(shell, "#!/bin/sh\ncat coloured.txt\necho ready\nwhile read line; do echo \"got $line\"; done\n");
    return shell;
}

inline std::size_t open_descriptor_count(pid_t pid) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++count;
    return count;
}

// The daemon closes a connection's descriptor only once it sees the end of the stream, so
// counts are taken once connections that the test closed are gone.
inline bool settles_at(pid_t pid, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (open_descriptor_count(pid) != count)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            std::this_thread::sleep_for(5ms);
    return true;
}

// The count once it has stayed the same for 100 ms.
inline std::size_t settled_count(pid_t pid) {
    std::size_t count = open_descriptor_count(pid);
    for (int same = 0; same < 20; ++same) {
        std::this_thread::sleep_for(5ms);
        if (const std::size_t now = open_descriptor_count(pid); now != count) {
            count = now;
            same = 0;
        }
    }
    return count;
}

// A kibibyte figure of /proc/<pid>/status, or 0.
inline std::size_t status_kib(pid_t pid, const std::string& name) {
    std::istringstream lines(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(name + ":")) return std::stoul(line.substr(name.size() + 1));
    return 0;
}

// The highest resident size a process reaches while it is watched, through exec (which starts
// the high-water mark afresh): the mark is read until the watch ends, then once more.
class PeakWatch {
public:
    explicit PeakWatch(pid_t pid)
        : pid_(pid), thread_([this] {
              while (!over_) {
                  note();
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~PeakWatch() { stop(); }
    std::size_t stop() {
        over_ = true;
        if (thread_.joinable()) thread_.join();
        note();
        return peak_;
    }

private:
    void note() { peak_ = std::max({peak_.load(), status_kib(pid_, "VmHWM"), status_kib(pid_, "VmRSS")}); }
    pid_t pid_;
    std::atomic<std::size_t> peak_ = 0;
    std::atomic<bool> over_ = false;
    std::thread thread_;
};

// A control connection past its opening sequence, with the build its welcome named.
struct Controller {
    Client client;
    std::optional<std::string> build;
    std::vector<std::string> sessions;  // the ids the opening sequence listed

    explicit Controller(const std::filesystem::path& socket) : client(socket) {
        client.send(control_hello);
        while (auto line = client.line()) {
            const json event = json::parse(*line);
            if (event.at("type") == "welcome" && event.contains("build")) build = event.at("build");
            if (event.at("type") == "sessions")
                for (const auto& session : event.at("sessions")) sessions.push_back(session.at("id"));
            if (event.at("type") == "devices_pending") return;
        }
        throw std::runtime_error("no opening sequence");
    }

    void request_upgrade(const std::optional<std::filesystem::path>& program) {
        json request{{"type", "upgrade"}};
        if (program) request["program"] = program->string();
        client.send(request.dump() + "\n");
    }

    // The next event of `type`; none when the connection ends first or after `limit`.
    std::optional<json> next(const std::string& type, std::chrono::milliseconds limit = Testing::patience) {
        while (auto line = client.line(limit)) {
            json event = json::parse(*line);
            if (event.at("type") == type) return event;
        }
        return std::nullopt;
    }

    // True when the old image ends the connection at its exec, with no "upgrade_failed" first.
    bool handed_over(std::chrono::milliseconds limit = Testing::patience) {
        return !next("upgrade_failed", limit) && client.closed_silently(1ms);
    }

    // The error of the next "upgrade_failed" event.
    std::optional<std::string> upgrade_failure() {
        auto event = next("upgrade_failed");
        return event ? std::optional(event->at("error").get<std::string>()) : std::nullopt;
    }

    // The session's screen as text, through "read_screen".
    std::optional<std::string> screen(const std::string& session) {
        const std::string id = "SCREEN-" + std::to_string(++requests);
        client.send(json{{"type", "read_screen"}, {"id", id}, {"session", session}}.dump() + "\n");
        while (auto event = next("screen"))
            if (event->at("id") == id)
                return event->contains("text") && !event->at("text").is_null()
                           ? std::optional(event->at("text").get<std::string>())
                           : std::nullopt;
        return std::nullopt;
    }

    int requests = 0;
};

// How many times the daemon's images have rebuilt the sessions an earlier one handed over.
inline std::size_t adoptions(Daemon& daemon) {
    const std::string log = read_file(daemon.dir() / "tolvad.log");
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find("接手了旧版本的会话", at)) != std::string::npos; ++at) ++count;
    return count;
}

// Upgrades and waits until the new image answers a control hello and has rebuilt the sessions
// (an upgrade asked before that fails); false when the upgrade failed or the new image does
// not serve.
[[nodiscard]] inline bool upgrade_to(Daemon& daemon, const std::optional<std::filesystem::path>& program) {
    const std::size_t before = adoptions(daemon);
    Controller controller(daemon.socket());
    controller.request_upgrade(program);
    return controller.handed_over() && wait_until_serving(daemon.socket()) &&
           Testing::until([&] { return adoptions(daemon) > before; });
}

}  // namespace tolvad_test
