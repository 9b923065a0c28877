#include "server/session/screen.h"

#include "vt/utf8.h"

#include <algorithm>

namespace server::session {
namespace {

void on_progress(vt::Terminal&, void* userdata, const vt::ProgressReport& report) {
    if (!userdata) return;
    *static_cast<Progress*>(userdata) =
        report.state == vt::ProgressReport::State::REMOVE ? Progress::inactive : Progress::active;
}

std::optional<std::string> text_of(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    return vt::utf8_lossy(bytes);
}

bool is_separator(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           (c >= 0x2500 && c <= 0x257F);
}

}  // namespace

std::expected<TerminalState, vt::Result> new_terminal(std::uint16_t cols, std::uint16_t rows) {
    auto terminal = vt::Terminal::create(std::max<std::uint16_t>(cols, 1), std::max<std::uint16_t>(rows, 1));
    if (!terminal) return std::unexpected(terminal.error());
    TerminalState state{std::move(*terminal), std::make_unique<Progress>(Progress::none)};
    state.terminal->set_userdata(state.progress.get());
    state.terminal->set_progress_report(on_progress);
    state.terminal->set_scrollback_max_bytes(scrollback_max_bytes);
    // The engine keeps no longer an unfinished sequence than it can act on.
    return state;
}

std::optional<std::string> terminal_title(const vt::Terminal& terminal) { return text_of(terminal.title()); }
std::optional<std::string> terminal_pwd(const vt::Terminal& terminal) { return text_of(terminal.pwd()); }

std::expected<std::string, vt::Result> plain_screen_text(const vt::Terminal& terminal) {
    const std::uint16_t cols = terminal.cols();
    const std::uint16_t rows = std::max<std::uint16_t>(terminal.rows(), 1);
    auto start = terminal.grid_ref({vt::PointTag::ACTIVE, 0, 0});
    if (!start) return std::unexpected(start.error());
    auto end = terminal.grid_ref(
        {vt::PointTag::ACTIVE, static_cast<std::uint16_t>(cols ? cols - 1 : 0), static_cast<std::uint32_t>(rows - 1)});
    if (!end) return std::unexpected(end.error());
    vt::FormatterTerminalOptions options;
    options.emit = vt::FormatterFormat::PLAIN;
    options.unwrap = true;
    options.trim = true;
    options.selection = vt::Selection{*start, *end, false};
    auto text = terminal.format(options);
    if (!text) return std::unexpected(text.error());
    return vt::utf8_lossy(*text);
}

std::string compact_text(std::string_view text) {
    std::string out;
    bool pending_space = false;
    for (const char32_t c : vt::decode_utf8_lossy(text)) {
        if (is_separator(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        vt::append_utf8(out, c);
    }
    return out;
}

}  // namespace server::session
