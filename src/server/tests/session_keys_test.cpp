/*
 * Checks key handling in both directions, mostly as tables. Names parse into a Key or are refused;
 * a Key becomes bytes through key_bytes, which needs no terminal, or encode_key, which follows the
 * modes a terminal is in. Typed bytes go the other way, down to one plain byte, and a further
 * table settles which of them answer an agent's prompt. A refusal is nullopt, so it can't be
 * mistaken for bytes.
 */
#include "server/session/keys.h"
#include "server/session/screen.h"

#include <gtest/gtest.h>

namespace server::session {
namespace {

using K = Key::Kind;

TEST(KeyNames, ParseOrRefuse) {
    // Case is kept for a bare character but folded after ctrl+, so "ctrl+C" gives 'c', while
    // "Enter" is refused.
    const std::vector<std::pair<std::string, std::optional<Key>>> cases = {
        {"enter", Key{K::Enter}},
        {"shift+tab", Key{K::ShiftTab}},
        {"backspace", Key{K::Backspace}},
        {"7", Key{K::Char, '7'}},
        {"Q", Key{K::Char, 'Q'}},
        {"ctrl+C", Key{K::Ctrl, 'c'}},
        {"ctrl+x", Key{K::Ctrl, 'x'}},
        {"Enter", std::nullopt},
        {"ctrl+1", std::nullopt},
        {"ctrl+", std::nullopt},
        {"ctrl+ab", std::nullopt},
        {"ab", std::nullopt},
        {"", std::nullopt},
        {"\xc3\xa9", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(parse_key_name(name), key) << name;
}

TEST(KeyNames, SimpleBytesOnlyForAnsweringKeys) {
    EXPECT_EQ(key_bytes({K::Enter}), "\r");
    EXPECT_EQ(key_bytes({K::Escape}), "\x1b");
    EXPECT_EQ(key_bytes({K::Space}), " ");
    EXPECT_EQ(key_bytes({K::Char, 'y'}), "y");
    // These have no fixed bytes here: Up, for one, changes with the cursor key mode, which only
    // encode_key can see.
    for (const auto kind : {K::Tab, K::ShiftTab, K::Up, K::Down, K::Left, K::Right, K::Backspace})
        EXPECT_EQ(key_bytes({kind}), std::nullopt);
    EXPECT_EQ(key_bytes({K::Ctrl, 'c'}), std::nullopt);
}

TEST(TypedKeys, DecodeOneByteOrPlainCsiU) {
    // In "97;5u" the second field is the modifiers plus one, so 1 or an empty field means none and
    // 5 is ctrl, refused. After the colon, 1 is a press; repeats (2) and releases (3) are refused,
    // so one keystroke can't answer twice.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", std::nullopt},
        {"\r", "\r"},
        {"\x1b", "\x1b"},
        {" ", " "},
        {"a", "a"},
        {"\t", std::nullopt},
        {"ab", std::nullopt},
        {"\x1b[97u", "a"},
        {"\x1b[97;1u", "a"},
        {"\x1b[97;1:1u", "a"},
        {"\x1b[97;5u", std::nullopt},
        {"\x1b[97;1:3u", std::nullopt},
        {"\x1b[97;1:2u", std::nullopt},
        {"\x1b[13u", "\r"},
        {"\x1b[+27u", "\x1b"},
        {"\x1b[u", std::nullopt},
        {"\x1b[+u", std::nullopt},
        {"\x1b[-1u", std::nullopt},
        {"\x1b[99999999999u", std::nullopt},
        {"\x1b[9u", std::nullopt},
        {"\x1b[A", std::nullopt},
        {"\x1b[97;u", "a"},
    };
    for (const auto& [bytes, simple] : cases) EXPECT_EQ(decode_key(bytes), simple) << testing::PrintToString(bytes);
}

TEST(TypedKeys, AnswerKeysDependOnTheAgent) {
    struct Case {
        std::string agent, bytes;
        bool answers;
    };
    // The same byte may differ by agent: "y" answers codex but not claude.
    const std::vector<Case> cases = {{"claude", "\r", true}, {"claude", "5", true},  {"claude", "0", false},
                                     {"codex", "y", true},   {"claude", "y", false}, {"gemini", " ", true},
                                     {"codex", " ", false},  {"", "1", true},        {"codex", "yy", false}};
    for (const auto& c : cases) EXPECT_EQ(is_prompt_answer_key(c.agent, c.bytes), c.answers) << c.agent << c.bytes;
}

TEST(EncodeKey, FollowsTheTerminalsKeyboardModes) {
    auto state = new_terminal(80, 24);
    ASSERT_TRUE(state);
    vt::Terminal& terminal = *state->terminal;
    EXPECT_EQ(encode_key(terminal, {K::Char, 'A'}), "A");
    EXPECT_EQ(encode_key(terminal, {K::Ctrl, 'c'}), "\x03");
    EXPECT_EQ(encode_key(terminal, {K::Up}), "\x1b[A");
    EXPECT_EQ(encode_key(terminal, {K::ShiftTab}), "\x1b[Z");
    EXPECT_EQ(encode_key(terminal, {K::Enter}), "\r");
    terminal.write("\x1b[?1h");  // cursor keys in application mode
    EXPECT_EQ(encode_key(terminal, {K::Up}), "\x1bOA");
    // The modes set above stay on, so the order of these writes matters.
    terminal.write("\x1b[>1u");  // kitty keyboard: disambiguate
    EXPECT_EQ(encode_key(terminal, {K::Escape}), "\x1b[27u");
}

}  // namespace
}  // namespace server::session
