#pragma once

// A tmux server of its own (a private socket, no configuration), killed at the end; each
// named tmux session is one window of its own size.

#include "server/tests/daemon_process.h"

#include <random>

namespace tolvad_test {

inline std::string random_session_id() {
    static std::mt19937_64 random(std::random_device{}());
    const char* hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 36; ++i) id += (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : hex[random() % 16];
    return id;
}

// The standard output of a program run to its end.
inline std::string output_of(std::vector<std::string> args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    base::Fd read_end(out[0]), write_end(out[1]);
    const std::vector<char*> argv = base::null_terminated(args);
    base::SpawnActions actions({.out = write_end.get()});
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
    write_end.reset();
    if (spawned != 0) throw std::runtime_error("cannot run " + args[0]);
    std::string result = drain(read_end.get());
    read_end.reset();
    ::waitpid(pid, nullptr, 0);
    return result;
}

class Tmux {
public:
    Tmux() : name_("tolva-test-" + random_session_id().substr(0, 8)) {}
    ~Tmux() { tmux({"kill-server"}); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // A detached session running `command`, or the default shell when it is empty.
    void start(const std::string& window, int cols, int rows, const std::string& command = "") {
        std::vector<std::string> args = {"new-session",       "-d", "-s", window, "-x", std::to_string(cols), "-y",
                                         std::to_string(rows)};
        if (!command.empty()) args.push_back(command);
        tmux(std::move(args));
    }
    void stop(const std::string& window) { tmux({"kill-session", "-t", window}); }
    pid_t server_pid() { return std::stoi(tmux({"display-message", "-p", "#{pid}"})); }
    // The command line of a client attached to `window`.
    std::vector<std::string> attach_command(const std::string& window) const {
        return {"tmux", "-L", name_, "attach", "-t", window};
    }
    // The pane's text without the blank rows at its end.
    std::string screen(const std::string& window) {
        std::string text = tmux({"capture-pane", "-p", "-t", window});
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }
    std::string styled_screen(const std::string& window) { return tmux({"capture-pane", "-p", "-e", "-t", window}); }
    std::string cursor(const std::string& window) {
        return tmux({"display-message", "-p", "-t", window, "#{cursor_x},#{cursor_y}"});
    }
    void type(const std::string& window, const std::string& line) {
        tmux({"send-keys", "-t", window, "-l", line});
        tmux({"send-keys", "-t", window, "Enter"});
    }

private:
    std::string tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-L", name_, "-f", "/dev/null"});
        return output_of(std::move(args));
    }
    std::string name_;
};

}  // namespace tolvad_test
