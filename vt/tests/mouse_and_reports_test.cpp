/*
 * Writes escape sequences to a terminal and checks what it sends back or passes to its callbacks.
 * The mouse half sets modes that way, derives the encoder's options from the terminal and compares
 * one encoded event with the expected bytes. The other half gathers callback data through the user
 * data pointer, so the order and number of calls show in the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/key_encoder.h"
#include "vt/mouse_encoder.h"
#include "vt/tests/helpers.h"

namespace vt {
namespace {

// Cells count from 0 here, while the reports count from 1. `held` marks a motion made with a
// button down.
MouseEvent mouse(MouseAction action, MouseButton button, std::uint16_t col, std::uint16_t row, std::uint8_t mods = 0,
                 bool held = false) {
    return MouseEvent{action, button, mods, col, row, held};
}

struct MouseCase {
    const char* modes;
    MouseEvent event;
    std::string expected;
};

TEST(MouseEncoder, ReportsWhatTheProgramAskedForInItsForm) {
    // The oldest form adds 32 to the button code and 33 to each coordinate: a release at column 2,
    // row 3 gives 3 + 32, 35 and 36, or `##$`. Column 223 would need 256, more than a byte holds,
    // so nothing is sent; mode 1005 writes column 299 as the UTF-8 of 332, U+014C. Modifiers add
    // to the button: wheel down is 65, with alt 73.
    const std::vector<MouseCase> cases = {
        {"", mouse(MouseAction::PRESS, MouseButton::LEFT, 0, 0), ""},
        {"\x1b[?1000h", mouse(MouseAction::PRESS, MouseButton::LEFT, 0, 0), "\x1b[M !!"},
        {"\x1b[?1000h", mouse(MouseAction::RELEASE, MouseButton::RIGHT, 2, 3), "\x1b[M##$"},
        {"\x1b[?1000h", mouse(MouseAction::PRESS, MouseButton::LEFT, 0, 0, MOD_CTRL | MOD_SHIFT), "\x1b[M4!!"},
        {"\x1b[?1000h", mouse(MouseAction::MOTION, MouseButton::LEFT, 1, 1, 0, true), ""},
        {"\x1b[?1000h", mouse(MouseAction::PRESS, MouseButton::LEFT, 223, 0), ""},
        {"\x1b[?1002h", mouse(MouseAction::MOTION, MouseButton::LEFT, 1, 1, 0, true), "\x1b[M@\"\""},
        {"\x1b[?1002h", mouse(MouseAction::MOTION, MouseButton::NONE, 1, 1), ""},
        {"\x1b[?1003h", mouse(MouseAction::MOTION, MouseButton::NONE, 1, 1), "\x1b[MC\"\""},
        {"\x1b[?1000h\x1b[?1006h", mouse(MouseAction::PRESS, MouseButton::LEFT, 299, 9), "\x1b[<0;300;10M"},
        {"\x1b[?1000h\x1b[?1006h", mouse(MouseAction::RELEASE, MouseButton::RIGHT, 0, 0), "\x1b[<2;1;1m"},
        {"\x1b[?1000h\x1b[?1006h", mouse(MouseAction::PRESS, MouseButton::WHEEL_DOWN, 4, 5, MOD_ALT), "\x1b[<73;5;6M"},
        {"\x1b[?1000h\x1b[?1006h", mouse(MouseAction::RELEASE, MouseButton::WHEEL_UP, 0, 0), ""},
        {"\x1b[?1000h\x1b[?1015h", mouse(MouseAction::PRESS, MouseButton::MIDDLE, 9, 19), "\x1b[33;10;20M"},
        {"\x1b[?1000h\x1b[?1005h", mouse(MouseAction::PRESS, MouseButton::LEFT, 299, 0), "\x1b[M \xc5\x8c!"},
        {"\x1b[?1000h\x1b[?1000l", mouse(MouseAction::PRESS, MouseButton::LEFT, 0, 0), ""},
    };
    for (const auto& c : cases) {
        // A fresh terminal for each case, as modes would carry over; 400 columns leave room for
        // column 299.
        auto terminal = testing::make_terminal(400, 30);
        terminal->write(c.modes);
        EXPECT_EQ(encode_mouse(c.event, mouse_options_from_terminal(*terminal)), c.expected) << c.modes;
    }
}

struct Reports {
    std::string answers, shapes, reads;
};

std::unique_ptr<Terminal> reporting_terminal(Reports& reports) {
    auto terminal = testing::make_terminal(20, 4);
    // The terminal is given a pointer to `reports`, so the caller must keep it alive while
    // callbacks may run.
    terminal->set_userdata(&reports);
    terminal->set_write_pty(
        [](Terminal&, void* user, std::string_view bytes) { static_cast<Reports*>(user)->answers += bytes; });
    terminal->set_pointer_shape([](Terminal&, void* user, std::string_view name) {
        static_cast<Reports*>(user)->shapes += std::string(name) + ",";
    });
    terminal->set_clipboard_read([](Terminal&, void* user, std::string_view selection) {
        static_cast<Reports*>(user)->reads += std::string(selection) + ",";
    });
    return terminal;
}

TEST(TerminalReports, ColourSchemeIsAnsweredAndReportedOnChangeWhileAskedFor) {
    Reports reports;
    auto terminal = reporting_terminal(reports);
    terminal->write("\x1b[?996n");
    EXPECT_EQ(reports.answers, "\x1b[?997;2n");
    reports.answers.clear();
    terminal->set_color_scheme(true);
    EXPECT_EQ(reports.answers, "");  // mode 2031 not set
    terminal->write("\x1b[?2031h");
    terminal->set_color_scheme(false);
    // The scheme is false already, so this second call reports nothing: one answer, not two.
    terminal->set_color_scheme(false);
    EXPECT_EQ(reports.answers, "\x1b[?997;2n");
    terminal->write("\x1b[5n");  // other status reports stay libvterm's
    EXPECT_EQ(reports.answers, "\x1b[?997;2n\x1b[0n");
}

TEST(TerminalReports, PointerShapesAndClipboardQueriesReachTheirCallbacks) {
    Reports reports;
    auto terminal = reporting_terminal(reports);
    terminal->write("\x1b]22;pointer\x07\x1b]22;\x07\x1b]22;text\x1b\\");
    EXPECT_EQ(reports.shapes, "pointer,text,");
    terminal->write("\x1b]52;c;?\x07");
    EXPECT_EQ(reports.reads, "c,");
}

TEST(TerminalReports, ClipboardWritesOverTheLimitAreDropped) {
    std::vector<std::size_t> sizes;
    auto terminal = testing::make_terminal(20, 4);
    terminal->set_userdata(&sizes);
    terminal->set_clipboard_write([](Terminal&, void* user, const ClipboardWrite& write) {
        static_cast<std::vector<std::size_t>*>(user)->push_back(write.data.size());
    });
    terminal->write("\x1b]52;c;" + std::string(Terminal::MAX_CLIPBOARD_BYTES, 'A') + "\x07");
    // The size recorded for the first write equals the characters sent, so the limit counts the
    // base64 text, not decoded bytes. Four more characters are one whole base64 group.
    terminal->write("\x1b]52;c;" + std::string(Terminal::MAX_CLIPBOARD_BYTES + 4, 'A') + "\x07");
    EXPECT_EQ(sizes, std::vector<std::size_t>{Terminal::MAX_CLIPBOARD_BYTES});
}

}  // namespace
}  // namespace vt
