/*
 * Checks what happens to rows that leave the top of the screen: how many bytes of them stay, which
 * go first, and whether they still read as they did on the screen. The tests write to a fresh
 * terminal and read back through HISTORY points, where row 0 is the oldest. write_lines numbers
 * its lines so that expect_newest_lines can work out which line a history row must hold; the two
 * depend on the same text format and on numbering without gaps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/links.h"
#include "vt/tests/helpers.h"

namespace vt {
namespace {

using testing::make_terminal;

// Selects the row from its first to its last column, both included. The references are
// dereferenced unchecked, so y must be below scrollback_rows().
std::string history_line(const Terminal& terminal, std::uint32_t y) {
    FormatterTerminalOptions options;
    options.trim = true;
    auto cols = static_cast<std::uint16_t>(terminal.cols() - 1);
    options.selection = Selection{*terminal.grid_ref({PointTag::HISTORY, 0, y}),
                                  *terminal.grid_ref({PointTag::HISTORY, cols, y}), false};
    return terminal.format(options).value();
}

// The history must be the newest lines, in order, ending just above the screen.
void expect_newest_lines(const Terminal& terminal, int written) {
    auto rows = static_cast<int>(terminal.scrollback_rows());
    for (int y = 0; y < rows; ++y) {
        int line = written - terminal.rows() - rows + y;
        ASSERT_TRUE(
            history_line(terminal, static_cast<std::uint32_t>(y)).starts_with("line " + std::to_string(line) + "."))
            << "history row " << y;
    }
}

void write_lines(Terminal& terminal, int from, int to) {
    for (int line = from; line < to; ++line) {
        // Pens and wide characters vary the cost of a row.
        std::string pen = line % 3 ? "\x1b[3" + std::to_string(line % 8) + "m" : "";
        terminal.write((line ? "\r\n" : "") + pen + "line " + std::to_string(line) + "." +
                       (line % 5 ? "" : " \xe4\xb8\xad") + "\x1b[0m");
    }
}

TEST(Scrollback, StaysWithinItsLimitAndDropsTheOldestFirst) {
    auto terminal = make_terminal(30, 4);
    const std::size_t limit = 4000;
    terminal->set_scrollback_max_bytes(limit);
    // One line at a time, so that the limit is checked after each row and not just at the end.
    for (int line = 0; line < 600; ++line) {
        write_lines(*terminal, line, line + 1);
        ASSERT_LE(terminal->scrollback_bytes(), limit);
    }
    // A history that kept nothing would also pass the loop above.
    EXPECT_GT(terminal->scrollback_rows(), 10u);
    EXPECT_LT(terminal->scrollback_rows(), 600u);
    expect_newest_lines(*terminal, 600);

    // A smaller limit drops the oldest rows at once.
    std::size_t before = terminal->scrollback_rows();
    terminal->set_scrollback_max_bytes(limit / 2);
    EXPECT_LE(terminal->scrollback_bytes(), limit / 2);
    EXPECT_LT(terminal->scrollback_rows(), before);
    expect_newest_lines(*terminal, 600);

    // Zero turns the history off: the rows held go at once, and rows scrolled off later are not
    // kept.
    terminal->set_scrollback_max_bytes(0);
    EXPECT_EQ(terminal->scrollback_rows(), 0u);
    write_lines(*terminal, 600, 610);
    EXPECT_EQ(terminal->scrollback_rows(), 0u);
}

TEST(Scrollback, AlternateScreenAddsNothingAndGrowingTakesRowsBack) {
    auto terminal = make_terminal(10, 3);
    terminal->write("a\r\nb\r\nc\r\nd\r\ne");
    ASSERT_EQ(terminal->scrollback_rows(), 2u);
    // Four line feeds scroll a three-row screen wherever the cursor starts, yet the history must
    // stay at "a" and "b".
    terminal->write("\x1b[?1049h\r\n\r\n\r\n\r\n\x1b[?1049l");
    EXPECT_EQ(terminal->scrollback_rows(), 2u);
    // The extra row is filled by the newest history row, "b", which leaves only "a" there.
    ASSERT_EQ(terminal->resize(10, 4, 0, 0), Result::SUCCESS);
    EXPECT_EQ(terminal->scrollback_rows(), 1u);
    EXPECT_EQ(testing::screen_text(*terminal), "b\nc\nd\ne");
}

TEST(Scrollback, LinksCountInTheLimitAndOverlongOnesAreDropped) {
    const struct {
        const char* name;
        // Length of the whole URI, prefix included; an id length of 0 means the link has no id.
        std::size_t uri_bytes;
        std::size_t id_bytes;
        bool kept;
    } cases[] = {
        {"at the URI cap", MAX_LINK_URI_BYTES, 0, true},
        {"past the URI cap", MAX_LINK_URI_BYTES + 1, 0, false},
        {"at the id cap", 40, MAX_LINK_ID_BYTES, true},
        {"past the id cap", 40, MAX_LINK_ID_BYTES + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto terminal = make_terminal(30, 4);
        const std::size_t limit = 200'000;
        terminal->set_scrollback_max_bytes(limit);
        // Every row its own link, so that nothing is shared.
        for (int line = 0; line < 500; ++line) {
            const std::string number = std::to_string(line);
            const std::string prefix = "http://l.test/" + number + "/";
            const std::string uri = prefix + std::string(c.uri_bytes - prefix.size(), 'u');
            const std::string id = c.id_bytes ? "id=" + std::string(c.id_bytes, 'i') + ";" : ";";
            terminal->write("\x1b]8;" + id + uri + "\x1b\\row " + number + "\x1b]8;;\x1b\\\r\n");
            ASSERT_LE(terminal->scrollback_bytes(), limit) << "line " << line;
        }
        const Cell cell =
            *terminal->cell({PointTag::HISTORY, 0, static_cast<std::uint32_t>(terminal->scrollback_rows() - 1)});
        EXPECT_EQ(!cell.hyperlink.empty(), c.kept);
        // Each row brings over 1000 bytes of URI, so fewer than 200 rows fit in 200,000 bytes; if
        // links were not counted, more could stay.
        if (c.kept && c.uri_bytes > 1000) {
            EXPECT_LT(terminal->scrollback_rows(), 200'000u / 1000);
        }
    }
}

// A row keeps all it showed on the screen when it scrolls into the history, whatever wrote
// the cells nearest its end.
TEST(Scrollback, RowsKeepWhatTheScreenShowedUpToTheirLastCell) {
    constexpr std::uint16_t cols = 20, rows = 4;
    const struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text, then erased to the end of the line", "abcdefghij\x1b[1;5H\x1b[K"},
        {"erased to the end in a colour", "abc\x1b[44m\x1b[K"},
        {"erased to the end in a colour, then to the end in none", "abc\x1b[44m\x1b[K\x1b[0m\x1b[1;10H\x1b[K"},
        {"erased from the start, the text after it kept", "abcdefgh\x1b[1;4H\x1b[1K"},
        {"erased from the start in a colour", "abcdefgh\x1b[1;5H\x1b[42m\x1b[1K"},
        {"the screen below erased in a colour", "\x1b[2;3Hx\x1b[41m\x1b[J"},
        {"a wide character in the last two columns", "\x1b[1;19H\xe4\xb8\xad"},
        {"a wide character that wraps from the last column", "\x1b[1;20H\xe4\xb8\xad"},
        {"the right half of a wide character erased", "\x1b[1;10H\xe4\xb8\xad\x1b[1;11H\x1b[K"},
        {"characters inserted push text to the edge", "0123456789abcdefg\x1b[1;1H\x1b[4@"},
        {"characters deleted pull text back", "0123456789abcdefghij\x1b[1;5H\x1b[3P"},
        {"protected cells kept by a selective erase", "ab\x1b[1\"qkept\x1b[0\"q\x1b[1;1H\x1b[?K"},
        {"a line inserted above written text", "\x1b[1;16Hend\x1b[1;1H\x1b[1L"},
        {"text longer than a row wraps", std::string(45, 'w')},
        {"combining marks at the end", "\x1b[1;20He\xcc\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto terminal = make_terminal(cols, rows);
        terminal->write(c.bytes);
        std::vector<DrawnRow> shown(rows);
        std::vector<bool> wrapped(rows);
        // Read before the scroll, which takes these rows off the screen. The history is still
        // empty, so screen row y later becomes history row y.
        for (std::uint32_t y = 0; y < rows; ++y) {
            ASSERT_EQ(terminal->read_row({PointTag::ACTIVE, 0, y}, shown[y]), Result::SUCCESS);
            wrapped[y] = terminal->wrapped(*terminal->grid_ref({PointTag::ACTIVE, 0, y})).value();
        }
        // The count in the sequence has to equal rows.
        terminal->write("\x1b[0m\x1b[4S");  // every row up into the history
        ASSERT_EQ(terminal->scrollback_rows(), rows);
        for (std::uint32_t y = 0; y < rows; ++y) {
            DrawnRow kept;
            ASSERT_EQ(terminal->read_row({PointTag::HISTORY, 0, y}, kept), Result::SUCCESS);
            EXPECT_EQ(kept, shown[y]) << "row " << y;
            EXPECT_EQ(terminal->wrapped(*terminal->grid_ref({PointTag::HISTORY, 0, y})).value(), wrapped[y])
                << "row " << y;
        }
    }
}

// A window made narrower for a moment: the history keeps every line it held, and what it holds
// on the way never passes its limit.
TEST(Scrollback, ANarrowerWidthAndBackKeepsTheLinesItHeld) {
    // Being constexpr, its value can be used in the lambda without a capture.
    constexpr std::size_t limit = 1'000'000;
    testing::expect_widths_keep_history(
        [] {
            auto terminal = make_terminal(80, 24);
            terminal->set_scrollback_max_bytes(limit);
            return terminal;
        },
        limit);
}

}  // namespace
}  // namespace vt
