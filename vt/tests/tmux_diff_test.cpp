// The same byte streams fed to a tmux pane and to the engine give the same screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vt/tests/helpers.h"

namespace vt {
namespace {

constexpr std::uint16_t COLS = 40;
constexpr std::uint16_t ROWS = 12;

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string strip_trailing_lines(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A tmux server of its own, killed when the test ends however it ends.
class TmuxServer {
public:
    // The socket lives in a directory of the test's own, so nothing is left behind.
    TmuxServer() {
        char pattern[] = "/tmp/tolva-vt-tmux-XXXXXX";
        directory_ = mkdtemp(pattern) ? pattern : "";
        socket_ = directory_ + "/server";
    }
    ~TmuxServer() {
        run(tmux("kill-server") + " 2>/dev/null");
        unlink(socket_.c_str());
        rmdir(directory_.c_str());
    }

    std::string tmux(const std::string& arguments) const {
        return "env -u TMUX tmux -S " + socket_ + " -f /dev/null " + arguments;
    }

    // Shows the file in a fresh pane and waits until tmux has read all of it.
    void show(const std::string& path) const {
        std::string inner =
            "stty raw -echo; cat '" + path + "'; tmux -S " + socket_ + " wait-for -S shown; exec sleep 600";
        run(tmux("new-session -d -x " + std::to_string(COLS) + " -y " + std::to_string(ROWS) + " \"" + inner + "\""));
        run("timeout 60 " + tmux("wait-for shown"));
    }

    std::string screen() const { return strip_trailing_lines(run(tmux("capture-pane -p"))); }
    std::string history_and_screen() const { return strip_trailing_lines(run(tmux("capture-pane -p -S -"))); }
    std::string cursor() const { return run(tmux("display -p '#{cursor_x} #{cursor_y}'")); }
    // The cursor's column and its row counted from the oldest row of the history.
    std::string cursor_in_text() const {
        std::istringstream at(run(tmux("display -p '#{cursor_x} #{history_size} #{cursor_y}'")));
        unsigned x = 0, history = 0, y = 0;
        if (!(at >> x >> history >> y)) return {};
        return std::to_string(x) + " " + std::to_string(history + y) + "\n";
    }

    void resize(std::uint16_t cols, std::uint16_t rows) const {
        run(tmux("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows)));
    }

    // tmux reads the pane and resizes on its own schedule: waits until what it
    // shows settles, then gives the screen (or all text) and the cursor.
    std::pair<std::string, std::string> settled(bool with_history = false) const {
        auto capture = [&] { return with_history ? history_and_screen() : screen(); };
        std::string text = capture(), at = cursor();
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::string again = capture(), again_at = cursor();
            if (again == text && again_at == at && !at.empty()) break;
            text = std::move(again);
            at = std::move(again_at);
        }
        return {text, at};
    }

private:
    std::string directory_, socket_;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string cursor_text(const Terminal& terminal) {
    Cursor at = terminal.cursor();
    return std::to_string(at.x) + " " + std::to_string(at.y) + "\n";
}

std::string cursor_in_text(const Terminal& terminal) {
    Cursor at = terminal.cursor();
    return std::to_string(at.x) + " " + std::to_string(terminal.scrollback_rows() + at.y) + "\n";
}

// History and screen as plain text, a line per row.
std::string all_text(const Terminal& terminal) {
    FormatterTerminalOptions options;
    options.trim = true;
    return strip_trailing_lines(terminal.format(options).value());
}

class TmuxDifferential : public ::testing::TestWithParam<const char*> {};

TEST_P(TmuxDifferential, SameScreenAndCursor) {
    const std::string path = std::string(TOLVA_TEST_DATA) + "/" + GetParam();
    const std::string bytes = read_file(path);
    ASSERT_FALSE(bytes.empty()) << path;

    TmuxServer tmux;
    tmux.show(path);
    auto [screen, cursor] = tmux.settled();
    ASSERT_FALSE(cursor.empty()) << "tmux did not answer";

    auto terminal = testing::make_terminal(COLS, ROWS);
    terminal->write(bytes);
    EXPECT_EQ(testing::screen_text(*terminal), screen);
    EXPECT_EQ(cursor_text(*terminal), cursor);
}

INSTANTIATE_TEST_SUITE_P(Corpus, TmuxDifferential,
                         ::testing::Values("text_wrap.vt", "colours.vt", "wide_combining.vt", "scroll_region.vt",
                                           "alt_screen.vt", "insert_delete.vt", "tabs.vt", "cursor.vt"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// Both rewrap the text of the primary screen and its history when the width
// changes, and keep the cursor on its character. Where the screen's top row goes differs:
// tmux keeps the blank rows below the cursor and pushes rows above into the history, the
// engine lets blank rows go first; so the cursor is compared within the whole text.
TEST(TmuxDifferential, ResizeRewrapsAlike) {
    const std::string path = std::string(TOLVA_TEST_DATA) + "/resize.vt";
    const std::string bytes = read_file(path);
    ASSERT_FALSE(bytes.empty()) << path;

    TmuxServer tmux;
    tmux.show(path);
    auto terminal = testing::make_terminal(COLS, ROWS);
    terminal->write(bytes);
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> sizes = {
        {COLS, ROWS}, {25, ROWS}, {13, 8}, {COLS, ROWS}, {57, 14}, {7, 5}, {90, 30}, {COLS, ROWS}};
    for (auto [cols, rows] : sizes) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        if (cols != terminal->cols() || rows != terminal->rows()) {
            tmux.resize(cols, rows);
            ASSERT_EQ(terminal->resize(cols, rows, 0, 0), Result::SUCCESS);
        }
        auto [text, cursor] = tmux.settled(true);
        ASSERT_FALSE(cursor.empty()) << "tmux did not answer";
        EXPECT_EQ(all_text(*terminal), text);
        EXPECT_EQ(cursor_in_text(*terminal), tmux.cursor_in_text());
    }
}

}  // namespace
}  // namespace vt
