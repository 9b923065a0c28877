#include "server/core/process_info.h"

#include "base/utf8.h"
#include "base/utf8.h"
#include "server/files/text.h"
#include "server/protocol/file_io.h"

#include <filesystem>

namespace server::session {

namespace {
std::string proc_path(int pid, std::string_view name) {
    return "/proc/" + std::to_string(pid) + "/" + std::string(name);
}
}  // namespace

std::optional<std::string> process_name(int pid) {
    auto text = protocol::read_whole_file(proc_path(pid, "comm"));
    if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
    while (!text->empty() && text->back() == '\n') text->pop_back();
    return std::move(*text);
}

std::optional<protocol::ProcessInfo> process_info(int pid) {
    auto name = process_name(pid);
    if (!name) return std::nullopt;
    protocol::ProcessInfo info{std::move(*name), std::nullopt, {}};
    std::error_code error;
    const auto executable = std::filesystem::read_symlink(proc_path(pid, "exe"), error);
    if (!error) info.executable = files::lossy_utf8(executable.native());
    if (auto cmdline = protocol::read_whole_file(proc_path(pid, "cmdline"))) {
        std::string_view rest = *cmdline;
        std::size_t room = command_line_limit;
        while (!rest.empty()) {
            const auto end = rest.find('\0');
            // Only what can be kept is decoded: a byte past the room tells that it goes on.
            std::string argument = files::lossy_utf8(rest.substr(0, std::min(end, room + 1)));
            if (argument.size() > room) {
                info.arguments.push_back(base::cut_text(argument, room));
                break;
            }
            room -= argument.size();
            info.arguments.push_back(std::move(argument));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        while (!info.arguments.empty() && info.arguments.back().empty()) info.arguments.pop_back();
    }
    return info;
}

}  // namespace server::session

namespace server {

std::string strip_control_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) continue;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        out += static_cast<char>(byte);
    }
    return out;
}

}  // namespace server
