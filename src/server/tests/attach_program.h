#pragma once

// `tolvad attach` in a terminal of the test's own, as a terminal surface runs it; the test
// reads what it shows only when it asks to.

#include "daemon_process.h"

#include "TestSupport/Waiting.h"
#include "server/session/pty.h"

#include <poll.h>
#include <sys/wait.h>

namespace tolvad_test {

class AttachProgram {
public:
    AttachProgram(const std::filesystem::path& dir, const std::string& session) {
        auto started =
            server::session::start_child({{tolvad_program, "attach", "--dir", dir.string(), "--session", session},
                                          "/",
                                          {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}}},
                                         80, 24);
        if (!started) throw std::runtime_error(started.error().text());
        terminal_ = std::move(started->master);
        pid_ = started->pid;
    }
    ~AttachProgram() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    void type(const std::string& bytes) { (void)!::write(terminal_.get(), bytes.data(), bytes.size()); }

    // What the terminal shows from now on, until it holds `text`.
    bool shows(const std::string& text) {
        seen.clear();
        return Testing::until([&] { return seen.find(text) != std::string::npos; }, [&] { read_some(); });
    }

    // Reads the terminal until the program ends; its exit status.
    std::optional<int> status() {
        int raw = 0;
        const bool ended = Testing::until([&] { return ::waitpid(pid_, &raw, WNOHANG) == pid_; }, [&] { read_some(); });
        if (!ended) return std::nullopt;
        pid_ = -1;
        return decode_status(raw);
    }

    std::string seen;

private:
    void read_some() {
        pollfd readable{terminal_.get(), POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0) return;
        char buffer[65536];
        const ssize_t got = ::read(terminal_.get(), buffer, sizeof buffer);
        if (got > 0) seen.append(buffer, static_cast<std::size_t>(got));
    }

    base::Fd terminal_;
    pid_t pid_ = 0;
};

}  // namespace tolvad_test
