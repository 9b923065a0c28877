// What a program writes on purpose to make the terminal costly, fed to the largest screen: the
// memory the terminal holds afterwards stays within its bounds, and a repeat stays on the screen.

#include <gtest/gtest.h>

#include <malloc.h>

#include <functional>
#include <string>
#include <vector>

#include "vt/tests/helpers.h"

namespace vt {
namespace {

using testing::make_terminal;

constexpr std::uint16_t COLS = 1000, ROWS = 500;
constexpr std::size_t KIB = 1024, MIB = 1024 * KIB;

std::size_t heap_in_use() { return mallinfo2().uordblks; }

std::string long_uri(int n) {
    const std::string tail = "/" + std::to_string(n);
    return "http://h.test/" + std::string(2000 - tail.size(), 'p') + tail;
}

// `count` distinct links of 2,000 bytes, each on the next cell, or each over the first one.
std::string links(int count, bool over_one_cell) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (over_one_cell ? "\r" : "") + std::string("\x1b]8;;") + long_uri(i) + "\x1b\\x";
    return out + "\x1b]8;;\x1b\\";
}

std::string link_of(const Terminal& terminal, std::uint16_t x, std::uint32_t y) {
    return terminal.cell(*terminal.grid_ref({PointTag::ACTIVE, x, y}))->hyperlink;
}

std::u32string text_of(const Terminal& terminal, std::uint16_t x, std::uint32_t y) {
    return terminal.cell(*terminal.grid_ref({PointTag::ACTIVE, x, y}))->text;
}

struct Hostile {
    const char* name;
    std::string output;
    std::size_t held_at_most;  // more heap than before the output
    std::function<void(const Terminal&)> check;
};

TEST(HostileOutput, HeldMemoryStaysBoundedAndRepeatsStayOnTheScreen) {
    constexpr int many = 6000;  // 12 MB of links, three times what the screens may hold
    const std::string body(8 * MIB, 'A');
    const std::vector<Hostile> cases = {
        {"a distinct long link on each cell", links(many, false), 6 * MIB,
         [](const Terminal& terminal) {
             EXPECT_EQ(link_of(terminal, 0, 0), long_uri(0));
             EXPECT_EQ(link_of(terminal, (many - 1) % COLS, (many - 1) / COLS), "");  // past the budget
             EXPECT_EQ(text_of(terminal, (many - 1) % COLS, (many - 1) / COLS), U"x");
         }},
        {"the same on the alternate screen", "\x1b[?1049h" + links(many, false), 6 * MIB,
         [](const Terminal& terminal) { EXPECT_EQ(link_of(terminal, 0, 0), long_uri(0)); }},
        {"the same on both screens", links(many, false) + "\x1b[?1049h" + links(many, false), 6 * MIB,
         [](const Terminal& terminal) { EXPECT_EQ(link_of(terminal, (many - 1) % COLS, (many - 1) / COLS), ""); }},
        // Links no cell shows any more make room for new ones.
        {"distinct long links over one cell", links(many, true), 6 * MIB,
         [](const Terminal& terminal) { EXPECT_EQ(link_of(terminal, 0, 0), long_uri(many - 1)); }},
        {"an unfinished long string", "\x1b_G" + body, 64 * KIB,
         [](const Terminal& terminal) { EXPECT_EQ(terminal.continuation(), ""); }},
        {"a long clipboard write that ends", "\x1b]52;c;" + body.substr(0, 900 * KIB) + "\x07", 64 * KIB,
         [](const Terminal& terminal) { EXPECT_EQ(terminal.continuation(), ""); }},
        // The screen from the cursor on, some 250,000 cells of 32 bytes; nothing scrolls away.
        {"a repeat from the middle of the screen", "\x1b[251;2Hx\x1b[999999999b", 9 * MIB,
         [](const Terminal& terminal) {
             EXPECT_EQ(terminal.scrollback_rows(), 0u);
             EXPECT_EQ(text_of(terminal, 0, 250), U"");
             EXPECT_EQ(text_of(terminal, 1, 250), U"x");
             EXPECT_EQ(text_of(terminal, COLS - 1, ROWS - 1), U"x");
             EXPECT_EQ(text_of(terminal, 0, 249), U"");
         }},
        {"repeats that go back to the top",
         [] {
             std::string out = "x";
             for (int i = 0; i < 20; ++i) out += "\x1b[H\x1b[999999999b";
             return out;
         }(),
         17 * MIB,
         [](const Terminal& terminal) {
             EXPECT_EQ(terminal.scrollback_rows(), 0u);
             EXPECT_EQ(text_of(terminal, COLS - 1, ROWS - 1), U"x");
         }},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        auto terminal = make_terminal(COLS, ROWS);
        const std::size_t before = heap_in_use();
        terminal->write(c.output);
        const std::size_t after = heap_in_use();
        EXPECT_LE(after > before ? after - before : 0, c.held_at_most);
        c.check(*terminal);
    }
}

// The session feeds a program's output with a budget for what repeats write: a write stops
// after the repeat that spends it, and the rest waits for the next.
TEST(HostileOutput, AWriteStopsAfterTheRepeatThatSpendsItsBudget) {
    auto terminal = make_terminal(10, 4);
    const std::string first = "x\x1b[H\x1b[99b", second = "\x1b[Hy\x1b[99b", last = "z";
    const std::string output = first + second + last;
    const Terminal::Taken one = terminal->write(output, 30);
    EXPECT_EQ(one.bytes, first.size());
    EXPECT_EQ(one.repeated, 40u);  // the screen from its first cell on
    const Terminal::Taken two = terminal->write(std::string_view(output).substr(one.bytes), 30);
    EXPECT_EQ(two.bytes, second.size());
    EXPECT_EQ(two.repeated, 39u);
    const Terminal::Taken three = terminal->write(std::string_view(output).substr(one.bytes + two.bytes), 30);
    EXPECT_EQ(three.bytes, last.size());
    EXPECT_EQ(three.repeated, 0u);
    // The glyph after the screen's end scrolled it by a row.
    EXPECT_EQ(terminal->scrollback_rows(), 1u);
    EXPECT_EQ(text_of(*terminal, 0, 0), U"y");
    EXPECT_EQ(text_of(*terminal, 0, 3), U"z");
}

}  // namespace
}  // namespace vt
