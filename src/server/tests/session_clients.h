#pragma once

// Test clients of a running daemon's sessions: an attach connection speaking the hello,
// the reply line and frames, and a control connection read event by event.

#include "daemon_process.h"

#include "server/protocol/attach_frame.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <set>

namespace tolvad_test {

using nlohmann::json;

// The create record of a plain /bin/sh session in `cwd`.
inline json sh_create(const std::filesystem::path& cwd, std::map<std::string, std::string> extra = {}) {
    json env = {{"PATH", "/usr/bin:/bin"},
                {"HOME", cwd.string()},
                {"TERM", "xterm-256color"},
                {"TOLVA_SHELL", "/bin/sh"},
                {"PS1", "$ "}};
    for (auto& [name, value] : extra) env[name] = value;
    return {{"cwd", cwd.string()}, {"env", env}, {"startup", nullptr}, {"remote", false}};
}

// The largest screen's worth of rows and a full history of them, every cell in a colour of
// its own: what makes the longest replay there is on a 1000 by 500 screen.
inline std::string coloured_screen_text() {
    std::string text;
    for (int line = 0; line < 1500; ++line) {
        for (int col = 0; col < 1000; ++col)
            text += "\x1b[38;5;" + std::to_string((line + col) % 256) + "m" + char('a' + col % 26);
        text += "\r\n";
    }
    return text + "\x1b[0m";
}

// `count` resizes back and forth between two widths of the largest screen.
inline std::string wide_resizes(int count) {
    std::string frames;
    for (int i = 0; i < count; ++i) {
        const protocol::AttachFrame::Resize resize{static_cast<std::uint16_t>(999 + i % 2), 500, 0, 0};
        frames += protocol::AttachFrame{resize}.encode();
    }
    return frames;
}

inline json attach_hello(const std::string& session, json create = nullptr, bool watch = false, bool drive = false,
                         int cols = 80, int rows = 24) {
    return {{"role", "attach"}, {"protocol", 1}, {"session", session}, {"cols", cols},   {"rows", rows},
            {"width", 0},       {"height", 0},   {"create", create},   {"watch", watch}, {"drive", drive}};
}

class AttachClient {
public:
    AttachClient(const std::filesystem::path& socket, const json& hello) : client_(socket) {
        client_.send(hello.dump() + "\n");
        if (auto line = client_.line()) reply = json::parse(*line);
    }
    bool attached() const { return reply.is_object() && reply.value("type", "") == "attached"; }

    int fd() const { return client_.fd(); }
    void send_raw(const std::string& bytes) { client_.send(bytes); }
    void type(const std::string& bytes) {
        send_raw(protocol::AttachFrame{protocol::AttachFrame::Input{bytes}}.encode());
    }
    void resize(std::uint16_t cols, std::uint16_t rows) {
        send_raw(protocol::AttachFrame{protocol::AttachFrame::Resize{cols, rows, 0, 0}}.encode());
    }

    // The next frame; none at the end of the stream or after `limit`.
    std::optional<protocol::AttachFrame> frame(std::chrono::milliseconds limit = Testing::patience) {
        auto header = client_.bytes(protocol::kFrameHeaderSize, limit);
        if (!header) return std::nullopt;
        auto parsed = protocol::parse_frame_header(std::span<const std::uint8_t, protocol::kFrameHeaderSize>(
            reinterpret_cast<const std::uint8_t*>(header->data()), protocol::kFrameHeaderSize));
        if (!parsed) return std::nullopt;
        auto payload = client_.bytes(parsed->length, limit);
        if (!payload) return std::nullopt;
        auto frame = protocol::AttachFrame::decode(parsed->type, std::move(*payload));
        if (!frame) return std::nullopt;
        return std::move(*frame);
    }

    // Output until it contains `text`; false on exit, end or time-out.
    bool output_until(const std::string& text, std::chrono::milliseconds limit = Testing::patience) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (output.find(text) == std::string::npos) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !take(left)) return false;
        }
        return true;
    }

    // Frames until the Exit frame; its status, or none when the stream ended without one.
    std::optional<std::int32_t> exit_status(std::chrono::milliseconds limit = Testing::patience) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!exited) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !take(left)) return std::nullopt;
        }
        return status;
    }

    // True when the daemon ends the connection; the frames before the end are taken.
    bool closed(std::chrono::milliseconds limit = Testing::patience) {
        while (take(limit)) {}
        return client_.closed_silently(1s);
    }

    json reply;
    std::string output;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> sizes;
    bool exited = false;
    std::int32_t status = 0;

private:
    bool take(std::chrono::milliseconds limit) {
        auto next = frame(limit);
        if (!next) return false;
        if (auto* out = std::get_if<protocol::AttachFrame::Output>(&next->value)) output += out->bytes;
        if (auto* size = std::get_if<protocol::AttachFrame::SessionSize>(&next->value))
            sizes.emplace_back(size->cols, size->rows);
        if (auto* exit = std::get_if<protocol::AttachFrame::Exit>(&next->value)) exited = true, status = exit->status;
        return true;
    }
    Client client_;
};

// A /bin/sh session in `cwd`, attached and at its prompt; none when it did not come up.
inline std::unique_ptr<AttachClient> ready_shell(const std::filesystem::path& socket, const std::filesystem::path& cwd,
                                                 const std::string& id, int cols = 80, int rows = 24) {
    auto client = std::make_unique<AttachClient>(socket, attach_hello(id, sh_create(cwd), false, false, cols, rows));
    client->type("echo READY-$((6*7))\r");
    if (!client->attached() || !client->output_until("READY-42")) return nullptr;
    return client;
}

// A control connection past its opening sequence.
class ControlClient {
public:
    explicit ControlClient(const std::filesystem::path& socket) : client_(socket) {
        client_.send("{\"role\":\"control\",\"protocol\":1}\n");
        while (auto line = client_.line()) {
            json event = json::parse(*line);
            opening.push_back(event);
            if (event.value("type", "") == "devices_pending") break;
        }
    }
    int fd() const { return client_.fd(); }
    void request(const json& request) { client_.send(request.dump() + "\n"); }
    void send_raw(const std::string& bytes) { client_.send(bytes); }

    // The next event of this type, skipping others; null on time-out.
    json next(const std::string& type, std::chrono::milliseconds limit = Testing::patience) {
        return next_of({type}, limit);
    }
    // The next event of one of these types, skipping others; null on time-out.
    json next_of(const std::set<std::string>& types, std::chrono::milliseconds limit = Testing::patience) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return nullptr;
            auto line = client_.line(left);
            if (!line) return nullptr;
            json event = json::parse(*line);
            if (types.contains(event.value("type", ""))) return event;
        }
    }

    std::vector<json> opening;

private:
    Client client_;
};

// Starts a /bin/sh session of the daemon in `folder`, whose agent then names that folder in a
// hook; whether both came through on `control`.
inline bool start_agent_session(Daemon& daemon, ControlClient& control, const std::string& session,
                                const std::filesystem::path& folder) {
    AttachClient shell(daemon.socket(), attach_hello(session, sh_create(folder)));
    if (!shell.attached() || control.next("created")["session"] != session) return false;
    Client hook(daemon.hooks());
    const json event = {{"hook_event_name", "PreToolUse"}, {"session_id", "c-" + session}, {"cwd", folder.string()}};
    hook.send(R"({"version":1,"agent":"claude","session":")" + session + "\"}\n" + event.dump());
    ::shutdown(hook.fd(), SHUT_WR);
    return control.next("hook")["session"] == session;
}

}  // namespace tolvad_test
