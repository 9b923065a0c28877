/*
 * Tests the bounded readers on each kind of file that could block, never end or lead elsewhere.
 * The fixture lays out one folder holding them all; one test reads by path and compares content or
 * error, the other opens the same names relative to a folder descriptor and compares errno.
 */
#include "base/fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace base;

namespace {

class OutsideFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("tolva-fd-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "place");
        std::ofstream(folder_ / "outside.txt") << "outside";
        std::ofstream(place("plain.txt")) << "plain";
        std::ofstream(place("ten.txt")) << "0123456789";
        // Nothing opens this fifo for writing, so a reader that opened it in blocking mode would
        // hang the test.
        ASSERT_EQ(::mkfifo(place("fifo").c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", place("zero"));
        fs::create_symlink("loop-b", place("loop-a"));
        fs::create_symlink("loop-a", place("loop-b"));
        fs::create_symlink(folder_ / "outside.txt", place("out"));
        fs::create_directories(place("folder"));
    }
    // remove_all deletes links themselves and not what they point to, so /dev/zero is untouched.
    void TearDown() override { fs::remove_all(folder_); }

    std::string place(const char* name) const { return (folder_ / "place" / name).string(); }

    fs::path folder_;
};

// The quotes keep content apart from an error's text, and a failed comparison prints both
// readably.
std::string described(const std::expected<std::string, int>& read) {
    return read ? "\"" + *read + "\"" : std::string(std::strerror(read.error()));
}

}  // namespace

// Nothing that could hold the reader or hand it bytes without end is read, and a place that
// must be its own is not left through a link.
TEST_F(OutsideFile, EachOutsideKindIsRefusedOrReadWithinItsBound) {
    // Ten bytes pass a bound of 10 and fail one of 9 with EFBIG, while Longer::cut at 4 gives
    // "0123". "zero" fails with EACCES for the device when followed, but with ELOOP for the link
    // itself when links are refused.
    const struct {
        const char* name;
        base::ReadBound bound;
        std::expected<std::string, int> read;
    } cases[] = {
        {"plain.txt", {64}, "plain"},
        {"plain.txt", {64, base::Links::refused}, "plain"},
        {"ten.txt", {10}, "0123456789"},
        {"ten.txt", {9}, std::unexpected(EFBIG)},
        {"ten.txt", {4, base::Links::follow, base::Longer::cut}, "0123"},
        {"fifo", {64}, std::unexpected(EACCES)},
        {"zero", {64}, std::unexpected(EACCES)},
        {"zero", {64, base::Links::refused}, std::unexpected(ELOOP)},
        {"loop-a", {64}, std::unexpected(ELOOP)},
        {"out", {64}, "outside"},
        {"out", {64, base::Links::refused}, std::unexpected(ELOOP)},
        {"folder", {64}, std::unexpected(EISDIR)},
        {"missing", {64}, std::unexpected(ENOENT)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(described(base::read_regular_file(place(c.name).c_str(), c.bound)), described(c.read)) << c.name;
}

TEST_F(OutsideFile, OpeningInAFolderRefusesTheSameKinds) {
    const base::Fd folder(::open((folder_ / "place").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    const struct {
        const char* name;
        base::Links links;
        int error;
    } cases[] = {
        {"plain.txt", base::Links::refused, 0}, {"fifo", base::Links::follow, EACCES},
        {"zero", base::Links::refused, ELOOP},  {"out", base::Links::refused, ELOOP},
        {"loop-a", base::Links::follow, ELOOP}, {"folder", base::Links::refused, EISDIR},
    };
    for (const auto& c : cases) {
        // Cleared so that a stale value from the previous case cannot pass for this one's error.
        errno = 0;
        const base::Fd opened = base::open_regular_file_at(folder.get(), c.name, c.links);
        EXPECT_EQ(opened.valid() ? 0 : errno, c.error) << c.name;
    }
}
