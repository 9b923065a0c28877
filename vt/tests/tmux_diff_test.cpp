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
        std::string inner = "stty raw -echo; cat '" + path + "'; tmux -S " + socket_ + " wait-for -S shown; exec sleep 600";
        run(tmux("new-session -d -x " + std::to_string(COLS) + " -y " + std::to_string(ROWS) + " \"" + inner + "\""));
        run("timeout 60 " + tmux("wait-for shown"));
    }

    std::string screen() const { return strip_trailing_lines(run(tmux("capture-pane -p"))); }
    std::string cursor() const { return run(tmux("display -p '#{cursor_x} #{cursor_y}'")); }

private:
    std::string directory_, socket_;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class TmuxDifferential : public ::testing::TestWithParam<const char*> {};

TEST_P(TmuxDifferential, SameScreenAndCursor) {
    const std::string path = std::string(TOLVA_TEST_DATA) + "/" + GetParam();
    const std::string bytes = read_file(path);
    ASSERT_FALSE(bytes.empty()) << path;

    TmuxServer tmux;
    tmux.show(path);
    // tmux reads the pane on its own schedule: wait until what it shows settles.
    std::string screen = tmux.screen(), cursor = tmux.cursor();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string again = tmux.screen(), again_cursor = tmux.cursor();
        if (again == screen && again_cursor == cursor && !cursor.empty()) break;
        screen = std::move(again);
        cursor = std::move(again_cursor);
    }
    ASSERT_FALSE(cursor.empty()) << "tmux did not answer";

    auto terminal = testing::make_terminal(COLS, ROWS);
    terminal->write(bytes);
    EXPECT_EQ(testing::screen_text(*terminal), screen);
    Cursor ours = terminal->cursor();
    EXPECT_EQ(std::to_string(ours.x) + " " + std::to_string(ours.y) + "\n", cursor);
}

INSTANTIATE_TEST_SUITE_P(Corpus, TmuxDifferential,
                         ::testing::Values("text_wrap.vt", "colours.vt", "wide_combining.vt", "scroll_region.vt",
                                           "alt_screen.vt", "insert_delete.vt", "tabs.vt", "cursor.vt"),
                         [](const auto& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace vt
