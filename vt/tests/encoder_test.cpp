/*
 * Checks the bytes sent to a program for key presses and for pasted text, each from a table of
 * inputs and expected output. A key case first writes mode sequences to a fresh terminal, from
 * which the encoder then takes its options, so the path from the program's request to the encoded
 * key is covered as a whole. Paste cases need no terminal: whether to bracket is passed in
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/key_encoder.h"
#include "vt/paste.h"
#include "vt/tests/helpers.h"

namespace vt {
namespace {

// Leaves `consumed_mods` and `unshifted_codepoint` at their defaults. Without `text` the event
// carries none, so Ctrl+C has to become 0x03 from the key and modifiers alone.
KeyEvent key(Key k, std::uint8_t mods = 0, std::string text = "", KeyAction action = KeyAction::PRESS) {
    KeyEvent event;
    event.key = k;
    event.mods = mods;
    event.utf8 = std::move(text);
    event.action = action;
    return event;
}

// Shift is marked as consumed because it already went into making the capital, which is why "A" is
// still sent as plain text under kitty flag 1 while Shift+Enter becomes 13;2u.
KeyEvent shifted_letter(Key k, std::string text) {
    KeyEvent event = key(k, MOD_SHIFT, text);
    event.consumed_mods = MOD_SHIFT;
    // Holds for an ASCII capital only: 'A' is 65 and gives 97. `text` is read here after the call
    // above, so it must be copied there, not moved.
    event.unshifted_codepoint = static_cast<char32_t>(text[0] - 'A' + 'a');
    return event;
}

struct KeyCase {
    const char* modes;  // what the program wrote before the key
    KeyEvent event;
    // A std::string so that it can hold the NUL byte of Ctrl+Space, which a plain literal would
    // cut to nothing.
    std::string expected;
};

TEST(KeyEncoder, FollowsTheTerminalsKeyboardModes) {
    // The modifier number sent is one more than the sum of Shift 1, Alt 2 and Ctrl 4, so Ctrl
    // gives 5. Kitty flags add up as well: 10 is 8 for all keys as escapes plus 2 for event types,
    // hence the release ending in 1:3.
    const std::vector<KeyCase> cases = {
        {"", key(Key::ENTER), "\r"},
        {"\x1b[20h", key(Key::ENTER), "\r\n"},
        {"", key(Key::ARROW_UP), "\x1b[A"},
        {"\x1b[?1h", key(Key::ARROW_UP), "\x1bOA"},
        {"\x1b[?1h", key(Key::ARROW_LEFT), "\x1bOD"},
        {"\x1b[?1h\x1b[?1l", key(Key::ARROW_RIGHT), "\x1b[C"},
        {"\x1b[?1h", key(Key::ARROW_UP, MOD_SHIFT), "\x1b[1;2A"},
        {"\x1b[?1h", key(Key::HOME), "\x1bOH"},
        {"", key(Key::TAB), "\t"},
        {"", key(Key::TAB, MOD_SHIFT), "\x1b[Z"},
        {"", key(Key::BACKSPACE), "\x7f"},
        {"", key(Key::BACKSPACE, MOD_CTRL), "\x08"},
        {"", key(Key::ESCAPE), "\x1b"},
        {"", key(Key::SPACE, 0, " "), " "},
        {"", key(Key::DIGIT_7, 0, "7"), "7"},
        {"", shifted_letter(Key::A, "A"), "A"},
        {"", key(Key::C, MOD_CTRL), "\x03"},
        {"", key(Key::SPACE, MOD_CTRL), std::string(1, '\0')},
        {"", key(Key::X, MOD_ALT, "x"), "\x1bx"},
        {"\x1b[?1036l", key(Key::X, MOD_ALT, "x"), "x"},
        {"", key(Key::F1), "\x1bOP"},
        {"", key(Key::F5), "\x1b[15~"},
        {"", key(Key::DELETE, MOD_CTRL), "\x1b[3;5~"},
        {"", key(Key::A, 0, "a", KeyAction::RELEASE), ""},
        {"", key(Key::UNIDENTIFIED), ""},
        // Kitty keyboard protocol.
        {"\x1b[>1u", key(Key::ESCAPE), "\x1b[27u"},
        {"\x1b[>1u", key(Key::C, MOD_CTRL), "\x1b[99;5u"},
        {"\x1b[>1u", key(Key::A, 0, "a"), "a"},
        {"\x1b[>1u", shifted_letter(Key::A, "A"), "A"},
        {"\x1b[>1u", key(Key::ENTER), "\r"},
        {"\x1b[>1u", key(Key::ENTER, MOD_SHIFT), "\x1b[13;2u"},
        {"\x1b[>1u", key(Key::ARROW_UP), "\x1b[A"},
        {"\x1b[>1u", key(Key::A, 0, "a", KeyAction::RELEASE), ""},
        {"\x1b[>1u\x1b[<u", key(Key::C, MOD_CTRL), "\x03"},
        {"\x1b[>8u", key(Key::A, 0, "a"), "\x1b[97u"},
        {"\x1b[>8u", key(Key::ENTER), "\x1b[13u"},
        {"\x1b[>10u", key(Key::A, 0, "a", KeyAction::RELEASE), "\x1b[97;1:3u"},
        {"\x1b[>3u", key(Key::ARROW_DOWN, 0, "", KeyAction::REPEAT), "\x1b[1;1:2B"},
        {"\x1b[>24u", key(Key::A, 0, "a"), "\x1b[97;1;97u"},
        {"\x1b[>12u", shifted_letter(Key::A, "A"), "\x1b[97:65;2u"},
        {"\x1b[>1u", key(Key::F5, MOD_ALT), "\x1b[15;3~"},
    };
    for (const KeyCase& c : cases) {
        // PrintToString escapes the control bytes, so a failure does not send them raw to the
        // developer's terminal.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.modes)) + " key " +
                     std::to_string(static_cast<int>(c.event.key)) + " mods " + std::to_string(c.event.mods));
        auto terminal = testing::make_terminal(10, 3);
        terminal->write(c.modes);
        KeyEncoder encoder;
        encoder.set_options_from_terminal(*terminal);
        // value() throws if there is no result, so a failed encoding cannot pass for the empty
        // output some cases expect.
        EXPECT_EQ(encoder.encode(c.event).value(), c.expected);
    }
}

struct PasteCase {
    std::string text;
    bool bracketed;
    std::string expected;
};

TEST(PasteEncoder, BracketsAndCleansTheText) {
    // Without brackets a line end becomes one CR, and CR LF counts as one: "a\r\nb\r" gives
    // "a\rb\r". Within brackets line ends stay as they were. Tabs and UTF-8 bytes are kept in both
    // forms.
    const std::vector<PasteCase> cases = {
        {"hi", false, "hi"},
        {"hi", true, "\x1b[200~hi\x1b[201~"},
        {"", true, "\x1b[200~\x1b[201~"},
        {"a\nb", false, "a\rb"},
        {"a\r\nb\r", false, "a\rb\r"},
        {"a\nb\r\n", true, "\x1b[200~a\nb\r\n\x1b[201~"},
        {"x\x1b[201~rm -rf", true, "\x1b[200~x[201~rm -rf\x1b[201~"},  // cannot close the bracket early
        {"\x03stop\x7f\ttab", false, "stop\ttab"},
        {"\xe4\xb8\xad\xe6\x96\x87", true, "\x1b[200~\xe4\xb8\xad\xe6\x96\x87\x1b[201~"},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + (c.bracketed ? " bracketed" : ""));
        std::string encoded = encode_paste(c.text, c.bracketed);
        EXPECT_EQ(encoded, c.expected);
        // The two brackets take 6 bytes each and cleaning adds none, so "hi" comes to 14 at most.
        EXPECT_LE(encoded.size(), c.text.size() + 12);
    }
}

}  // namespace
}  // namespace vt
