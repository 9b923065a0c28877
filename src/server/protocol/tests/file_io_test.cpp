/*
 * Runs `replace_private_file` and `read_own_file` on real files, links and modes inside a fresh
 * `TempDir`. The first test plants a leftover, replaces the file, then checks content, mode and a
 * neighbouring file that must stay as it was. The second reads one ordinary file and then paths
 * that must be refused. Setup goes through raw system calls, since the modes and owners are the
 * very thing under test.
 */
#include "server/protocol/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "test_files.h"

using namespace protocol;

namespace {

// Uses `lstat`, so a link standing at `path` is measured itself and can't borrow the mode of its
// target. The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so a
// stray one of those also breaks a comparison with 0600.
unsigned mode_of(const std::string& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

}  // namespace

TEST(PrivateFile, EndsAs0600WhateverWasLeftBehind) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const std::string& outside)> plant;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&, const std::string&) {}},
        {"a stale temporary file of mode 0644",
         [](const std::string& path, const std::string&) {
             write_text(path + ".tmp", "stale");
             ::chmod((path + ".tmp").c_str(), 0644);
         }},
        {"the file itself at mode 0644",
         [](const std::string& path, const std::string&) {
             write_text(path, "old");
             ::chmod(path.c_str(), 0644);
         }},
        {"a link to someone else's file as the temporary file",
         [](const std::string& path, const std::string& outside) {
             std::filesystem::create_symlink(outside, path + ".tmp");
         }},
    };
    const mode_t umask_before = ::umask(0);  // nothing narrows what the file is created with
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("network.json"), outside = dir.file("outside");
        // The bystander that the symlink case points at. Had the replacement written or changed
        // modes through the planted link, "keep" or 0644 would be lost here.
        write_text(outside, "keep");
        ::chmod(outside.c_str(), 0644);
        c.plant(path, outside);
        ASSERT_TRUE(replace_private_file(path, "new", true));
        EXPECT_EQ(read_text(path), "new");
        EXPECT_EQ(mode_of(path), 0600u);
        // `symlink_status` doesn't follow links, so even a dangling link left under the temporary
        // name would count as existing.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
        EXPECT_EQ(read_text(outside), "keep");
        EXPECT_EQ(mode_of(outside), 0644u);
    }
    ::umask(umask_before);
}

TEST(PrivateFile, ReadsOnlyARegularFileOfThisUser) {
    TempDir dir;
    const std::string own = dir.file("own.json"), outside = dir.file("outside");
    write_text(own, "mine");
    write_text(outside, "secret");
    auto read = read_own_file(own);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, "mine");

    const std::string link = dir.file("link.json"), fifo = dir.file("fifo.json"), folder = dir.file("folder.json");
    // The target is a regular file of the same user, so the link itself is the only ground for
    // refusing this path.
    std::filesystem::create_symlink(outside, link);
    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here: a
    // reader that opened it that way would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    for (const auto& refused : {link, fifo, folder, dir.file("missing.json")}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(read_own_file(refused));
    }
    // Giving a file to another user normally takes root, so the foreign owner is checked only
    // then.
    if (::geteuid() == 0) {
        const std::string foreign = dir.file("foreign.json");
        write_text(foreign, "theirs");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(read_own_file(foreign));
    }
}
