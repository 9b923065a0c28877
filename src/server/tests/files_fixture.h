#pragma once

#include <gtest/gtest.h>

#include <string>

#include "server/tests/workspace_client.h"

namespace files_test {

inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command line of the test's own making; its output, failing the test on error.
inline std::string shell(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// A git repository with one commit, made with a fixed identity.
inline void make_repository(const fs::path& folder) {
    fs::create_directories(folder);
    shell("cd " + quoted(folder) +
          " && git init -q -b main . && git -c user.name=t -c user.email=t@t commit -q --allow-empty -m first");
}

// A repository, with a submodule, naming a program in every place a git may run one; each run
// of it adds its place's name to `marker`.
inline void make_hostile_repository(const fs::path& repo, const fs::path& marker) {
    shell("sh " + quoted(fs::path(TOLVA_SOURCE_DIR) / "src/server/tests/data/hostile-repository.sh") + " " +
          quoted(repo) + " " + quoted(marker));
}

}  // namespace files_test
