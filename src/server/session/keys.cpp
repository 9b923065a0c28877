#include "server/session/keys.h"

#include "vt/key_encoder.h"
#include "vt/terminal.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace server::session {
namespace {

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Named {
    std::string_view name;
    Key::Kind kind;
};
constexpr std::array<Named, 10> named_keys = {{{"enter", Key::Kind::Enter},
                                               {"escape", Key::Kind::Escape},
                                               {"tab", Key::Kind::Tab},
                                               {"shift+tab", Key::Kind::ShiftTab},
                                               {"up", Key::Kind::Up},
                                               {"down", Key::Kind::Down},
                                               {"left", Key::Kind::Left},
                                               {"right", Key::Kind::Right},
                                               {"space", Key::Kind::Space},
                                               {"backspace", Key::Kind::Backspace}}};

// One byte of the simple form, or none.
std::optional<std::string> simple_byte(std::uint32_t code) {
    if (code == 0x0D || code == 0x1B || code == 0x20 || (code < 0x80 && is_alnum(static_cast<char>(code))))
        return std::string(1, static_cast<char>(code));
    return std::nullopt;
}

struct Encoding {
    vt::Key key;
    std::uint8_t mods = 0;
    std::string text;
    std::string fallback;
};

Encoding encoding(const Key& key) {
    using K = Key::Kind;
    switch (key.kind) {
    case K::Enter: return {vt::Key::ENTER, 0, "", "\r"};
    case K::Escape: return {vt::Key::ESCAPE, 0, "", "\x1b"};
    case K::Tab: return {vt::Key::TAB, 0, "", "\t"};
    case K::ShiftTab: return {vt::Key::TAB, vt::MOD_SHIFT, "", "\x1b[Z"};
    case K::Up: return {vt::Key::ARROW_UP, 0, "", "\x1b[A"};
    case K::Down: return {vt::Key::ARROW_DOWN, 0, "", "\x1b[B"};
    case K::Left: return {vt::Key::ARROW_LEFT, 0, "", "\x1b[D"};
    case K::Right: return {vt::Key::ARROW_RIGHT, 0, "", "\x1b[C"};
    case K::Space: return {vt::Key::SPACE, 0, " ", " "};
    case K::Backspace: return {vt::Key::BACKSPACE, 0, "", "\x7f"};
    case K::Char: {
        const char c = key.character;
        const std::string text(1, c);
        if (c >= '0' && c <= '9')
            return {static_cast<vt::Key>(static_cast<int>(vt::Key::DIGIT_0) + (c - '0')), 0, text, text};
        const bool upper = c >= 'A' && c <= 'Z';
        return {static_cast<vt::Key>(static_cast<int>(vt::Key::A) + (lower(c) - 'a')),
                static_cast<std::uint8_t>(upper ? vt::MOD_SHIFT : 0), text, text};
    }
    case K::Ctrl: {
        const char c = lower(key.character);
        return {static_cast<vt::Key>(static_cast<int>(vt::Key::A) + (c - 'a')), vt::MOD_CTRL, "",
                std::string(1, static_cast<char>(c & 0x1F))};
    }
    }
    return {vt::Key::ENTER, 0, "", "\r"};
}

}  // namespace

std::optional<Key> parse_key_name(std::string_view name) {
    for (const auto& named : named_keys)
        if (name == named.name) return Key{named.kind, 0};
    if (name.size() == 1 && is_alnum(name[0])) return Key{Key::Kind::Char, name[0]};
    if (name.size() == 6 && name.starts_with("ctrl+") && is_alpha(name[5])) return Key{Key::Kind::Ctrl, lower(name[5])};
    return std::nullopt;
}

std::optional<std::string> key_bytes(const Key& key) {
    switch (key.kind) {
    case Key::Kind::Enter: return "\r";
    case Key::Kind::Escape: return "\x1b";
    case Key::Kind::Space: return " ";
    case Key::Kind::Char: return std::string(1, key.character);
    default: return std::nullopt;
    }
}

std::optional<std::string> decode_key(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    if (bytes.size() == 1) return simple_byte(static_cast<unsigned char>(bytes[0]));
    if (bytes.size() < 4 || !bytes.starts_with("\x1b[") || bytes.back() != 'u') return std::nullopt;
    std::string_view body = bytes.substr(2, bytes.size() - 3);
    for (const char c : body)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;  // only ASCII can be valid here
    const auto semicolon = body.find(';');
    std::string_view code_text = body.substr(0, semicolon);
    if (code_text.starts_with('+')) code_text.remove_prefix(1);
    if (code_text.empty()) return std::nullopt;
    std::uint32_t code = 0;
    const auto [end, error] = std::from_chars(code_text.data(), code_text.data() + code_text.size(), code);
    if (error != std::errc() || end != code_text.data() + code_text.size()) return std::nullopt;
    if (semicolon != std::string_view::npos) {
        std::string_view rest = body.substr(semicolon + 1);
        rest = rest.substr(0, rest.find(';'));
        const auto colon = rest.find(':');
        const std::string_view mods = rest.substr(0, colon);
        if (colon != std::string_view::npos) {
            const std::string_view event = rest.substr(colon + 1);
            if (event != "1") return std::nullopt;
        }
        if (mods != "1" && !mods.empty()) return std::nullopt;
    }
    return simple_byte(code);
}

bool is_prompt_answer_key(std::string_view agent, std::string_view bytes) {
    if (bytes.size() != 1) return false;
    const char c = bytes[0];
    if (c == '\r' || (c >= '1' && c <= '9')) return true;
    if (agent == "codex") return c == 'a' || c == 'c' || c == 'd' || c == 'n' || c == 'p' || c == 'y';
    if (agent == "gemini") return c == ' ';
    return false;
}

std::string encode_key(const vt::Terminal& terminal, const Key& key) {
    const Encoding wanted = encoding(key);
    vt::KeyEncoder encoder;
    encoder.set_options_from_terminal(terminal);
    vt::KeyEvent event;
    event.action = vt::KeyAction::PRESS;
    event.key = wanted.key;
    event.mods = wanted.mods;
    if (!wanted.text.empty()) {
        event.utf8 = wanted.text;
        event.unshifted_codepoint = static_cast<unsigned char>(lower(wanted.text[0]));
        if (wanted.mods & vt::MOD_SHIFT) event.consumed_mods = vt::MOD_SHIFT;
    }
    auto bytes = encoder.encode(event);
    if (!bytes || bytes->empty() || bytes->size() > 64) return wanted.fallback;
    return std::move(*bytes);
}

}  // namespace server::session
