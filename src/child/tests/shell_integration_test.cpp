// The shells' own integration scripts, run for real on a pseudo-terminal.

#include "child/cwd_url.h"
#include "child/pty.h"
#include "child/shell_integration.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace child {
namespace {

namespace fs = std::filesystem;

// The OSC 7 reports in the output, as written.
std::vector<std::string> reported_urls(const std::string& out) {
    std::vector<std::string> urls;
    for (std::size_t at = out.find("\x1b]7;"); at != std::string::npos; at = out.find("\x1b]7;", at + 1)) {
        const std::size_t start = at + 4;
        const std::size_t end = out.find_first_of("\x07\x1b", start);
        if (end == std::string::npos) break;
        urls.push_back(out.substr(start, end - start));
    }
    return urls;
}

bool is_url_safe(const std::string& url) {
    return url.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._~-%:") ==
           std::string::npos;
}

// The path a "file://host/path" report names, its escapes undone.
std::string reported_path(const std::string& url) {
    const std::size_t slash = url.find('/', 7);
    return slash == std::string::npos ? std::string() : percent_decoded(url.substr(slash));
}

class ShellIntegration : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tolva-shell-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        home_ = pattern;
        // A zsh without startup files would ask the new user's questions instead.
        std::ofstream(home_ / ".zshrc").close();
        // fish's stock prompt and window title write the folder name as it is; they are the
        // user's to configure, so only the integration's own output is looked at here.
        fs::create_directories(home_ / ".config" / "fish");
        std::ofstream(home_ / ".config" / "fish" / "config.fish")
            << "function fish_title; end\nfunction fish_prompt; printf '> '; end\n";
    }
    void TearDown() override { fs::remove_all(home_); }

    // Runs the shell with its integration, has it cd into the folder and exit; its output.
    std::string cd_into(const std::string& folder) {
        const std::string shell = std::string("/usr/bin/") + GetParam();
        Command command{{shell},
                        home_,
                        {{"PATH", "/usr/bin:/bin"},
                         {"HOME", home_.string()},
                         {"TERM", "xterm-256color"},
                         {"LANG", "C.UTF-8"},
                         {"TARGET", folder}}};
        const fs::path resources = fs::path(TOLVA_SOURCE_DIR) / "resources" / "ghostty";
        command.env["GHOSTTY_RESOURCES_DIR"] = resources.string();
        integrate_shell(GetParam(), resources, home_.string(), command.env, command.args);
        const std::string argv0 = command.env.contains("GHOSTTY_BASH_INJECT") ? "" : std::string("-") + GetParam();
        auto started = start_child(command, 120, 40, argv0);
        EXPECT_TRUE(started) << started.error().text();
        if (!started) return {};
        // Two lines: the prompt after the first reports the folder.
        const std::string typed = std::string(GetParam()) == "fish" ? "cd $TARGET\rexit\r" : "cd \"$TARGET\"\rexit\r";
        EXPECT_EQ(::write(started->master.get(), typed.data(), typed.size()), ssize_t(typed.size()));
        std::string out;
        char buffer[4096];
        while (true) {
            // Bounded only against a shell that never ends; each read waits for output.
            pollfd fd{started->master.get(), POLLIN, 0};
            if (::poll(&fd, 1, 30000) <= 0) break;
            const ssize_t got = ::read(started->master.get(), buffer, sizeof buffer);
            if (got <= 0) break;
            out.append(buffer, std::size_t(got));
        }
        ::waitpid(started->pid, nullptr, 0);
        return out;
    }

    fs::path home_;
};

TEST_P(ShellIntegration, ReportsAnyFolderNameExactlyAsEscapes) {
    ASSERT_TRUE(fs::exists(std::string("/usr/bin/") + GetParam())) << "scripts/setup installs it";
    const std::string names[] = {
        "repo\x1b]52;c;cHduZWQ=\x07x",
        "bad\nname\x01\x1b[31mred",
        "all \x1b\x07\n\r\xff\xc3\xa9%\"'$(x)",
    };
    for (const std::string& name : names) {
        const fs::path folder = home_ / name;
        ASSERT_TRUE(fs::create_directory(folder));
        const std::string out = cd_into(folder.string());
        const std::vector<std::string> urls = reported_urls(out);
        ASSERT_FALSE(urls.empty()) << out;
        for (const std::string& url : urls) EXPECT_TRUE(is_url_safe(url)) << url;
        EXPECT_EQ(reported_path(urls.back()), folder.string()) << urls.back();
        EXPECT_EQ(out.find("\x1b]52"), std::string::npos) << "nothing reached the clipboard";
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellIntegration, ::testing::Values("bash", "zsh", "fish"));

}  // namespace
}  // namespace child
