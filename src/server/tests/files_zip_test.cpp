/*
 * Exercises folder downloads in two steps: a walk that lists a folder, and a stream that turns the
 * list into a zip archive piece by piece. The tests build a tree in a temporary folder, list it
 * and hand the entries to ZipStream with the same root. Since contents are read only after the
 * listing, a test can alter an entry or the disk in between. The joined pieces are checked at byte
 * offsets, by searching for text, or with unzip.
 */
#include <sys/stat.h>

#include <functional>

#include "server/files/zip_stream.h"
#include "server/tests/files_fixture.h"

using namespace server::files;
using namespace files_test;

namespace {

std::vector<std::string> names_of(const std::vector<DownloadEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.relative_path + (entry.folder ? "/" : ""));
    return out;
}

// Every piece of the archive, as the client would receive them.
std::string whole(const fs::path& root, const std::string& top, const std::vector<DownloadEntry>& entries) {
    // An empty piece marks the end of the archive. A failed piece ends the loop too, but
    // EXPECT_TRUE has failed the test by then, and what came before it is returned.
    ZipStream zip(root, top, entries);
    std::string out;
    for (;;) {
        auto piece = zip.next();
        EXPECT_TRUE(piece);
        if (!piece || piece->empty()) return out;
        out.append(piece->begin(), piece->end());
    }
}

// The whole archive of `root`, as the client would receive it.
std::string archive_of(const fs::path& root, const std::string& top) {
    const auto entries = collect_download_entries(root);
    EXPECT_TRUE(entries);
    return whole(root, top, *entries);
}

// Zip numbers are little-endian, so the last byte is taken first: 50 4b 03 04 gives 0x04034b50.
// The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the others.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

std::uint16_t u16_at(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace

TEST(FilesZipWalk, ListsInByteOrderDepthFirstAndSkipsLinksThatLeave) {
    TempDir dir;
    TempDir outside;
    const fs::path top = dir / "top";
    write_file(top / "b.txt", "b");
    write_file(top / "A.txt", "a");
    write_file(top / "sub/c.txt", "c");
    write_file(top / "z/y.txt", "y");
    write_file(outside / "secret", "secret");
    fs::create_symlink(top / "A.txt", top / "link-in");
    fs::create_symlink(outside / "secret", top / "link-out");
    fs::create_symlink(top / "sub", top / "link-dir");
    fs::create_symlink(top / "gone", top / "dangling");
    ASSERT_EQ(::mkfifo((top / "fifo").c_str(), 0600), 0);

    const auto entries = collect_download_entries(top);
    ASSERT_TRUE(entries);
    EXPECT_EQ(names_of(*entries),
              (std::vector<std::string>{"A.txt", "b.txt", "link-in", "sub/", "sub/c.txt", "z/", "z/y.txt"}));
    // Entry 2 is link-in: it is listed as a file with the size of its target, the one byte of
    // A.txt, not the length of the link's path.
    EXPECT_EQ((*entries)[2].size, 1u);
    EXPECT_FALSE((*entries)[2].folder);
}

TEST(FilesZipWalk, RefusesFoldersOverTheLimits) {
    TempDir dir;
    // Three files of 10 bytes make 3 entries and 30 bytes. Both limits are inclusive: 3 and 30
    // pass, 2 and 29 do not, while the other limit stays too wide to matter.
    for (int i = 0; i < 3; ++i) write_file(dir / ("f" + std::to_string(i)), std::string(10, 'x'));
    EXPECT_TRUE(collect_download_entries(dir.path(), {3, 1000}));
    EXPECT_FALSE(collect_download_entries(dir.path(), {2, 1000}));
    EXPECT_TRUE(collect_download_entries(dir.path(), {100, 30}));
    EXPECT_FALSE(collect_download_entries(dir.path(), {100, 29}));

    // The real 2 GiB limit, with a sparse file that takes no room on the disk.
    TempDir big;
    const fs::path exact = big / "exact";
    write_file(exact, "");
    fs::resize_file(exact, 0x80000000ull);
    EXPECT_TRUE(collect_download_entries(big.path()));
    write_file(big / "one-more", "x");
    EXPECT_FALSE(collect_download_entries(big.path()));
}

TEST(FilesZipArchive, EmptyFolderHoldsOnlyItsOwnEntry) {
    TempDir dir;
    fs::create_directory(dir / "docs");
    const std::string zip = archive_of(dir / "docs", "docs");
    // Local header 30, name 5, data descriptor 16, then central header 46, name 5, end record 22:
    // 124 bytes in all.
    ASSERT_EQ(zip.size(), 30 + 5 + 16 + 46 + 5 + 22u);
    EXPECT_EQ(u32_at(zip, 0), 0x04034b50u);
    EXPECT_EQ(zip.substr(30, 5), "docs/");
    EXPECT_EQ(u16_at(zip, 12), 0x0021);  // 1 January 1980
    const std::size_t central = 30 + 5 + 16;
    EXPECT_EQ(u32_at(zip, central), 0x02014b50u);
    // The upper half, 0x41ED, is the Unix mode 040755, a folder; the 0x10 in the lower half is the
    // DOS folder flag.
    EXPECT_EQ(u32_at(zip, central + 38), 0x41ED0010u);
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(u32_at(zip, end), 0x06054b50u);
    EXPECT_EQ(u16_at(zip, end + 10), 1);
    EXPECT_EQ(u32_at(zip, end + 16), central);
}

TEST(FilesZipArchive, UnzipAcceptsItAndRestoresTheFolder) {
    TempDir dir;
    const fs::path top = dir / "top";
    write_file(top / "b.txt", "bee\n");
    write_file(top / "A.txt", std::string(200000, 'a'));  // spans several chunks
    write_file(top / "sub/c.txt", "sea");
    write_file(top / "sub/ünï.txt", "unicode");
    fs::create_directories(top / "empty");
    const std::string zip = archive_of(top, "top");
    write_file(dir / "top.zip", zip);

    const std::string listing = shell("unzip -t " + quoted(dir / "top.zip"));
    EXPECT_NE(listing.find("No errors detected"), std::string::npos) << listing;
    // In the shell || and && bind equally from the left, so unzip runs whether cd found the folder
    // or mkdir made it.
    shell("cd " + quoted(dir / "out") + " 2>/dev/null || mkdir " + quoted(dir / "out") + " && unzip -q " +
          quoted(dir / "top.zip") + " -d " + quoted(dir / "out"));
    shell("diff -r " + quoted(top) + " " + quoted(dir / "out/top"));
}

TEST(FilesZipArchive, DosTimesAndShrunkFiles) {
    TempDir dir;
    write_file(dir / "f", "12345");
    // Expected DOS fields: the time holds hour, minute and halved seconds from bits 11, 5 and 0;
    // the date holds years since 1980, month and day from bits 9, 5 and 0. So 20 seconds become 10
    // and 2023 becomes 43. The year has seven bits, which makes 127 its highest value.
    struct Case {
        std::uint64_t modified;
        std::uint16_t time;
        std::uint16_t date;
    };
    const Case cases[] = {
        {0, 0, 0x0021},                                                         // before 1980
        {315532800, 0, 0x0021},                                                 // 1980-01-01 00:00:00
        {1700000000, (22 << 11) | (13 << 5) | 10, (43 << 9) | (11 << 5) | 14},  // 2023-11-14 22:13:20
        {4354819200ull, 0, (127 << 9) | (1 << 5) | 1},                          // 2108-01-01: year field stays 127
    };
    for (const auto& c : cases) {
        // The walk saw 9 bytes; the file now holds 5.
        auto listed = collect_download_entries(dir.path());
        ASSERT_TRUE(listed && listed->size() == 1);
        DownloadEntry shrunk = listed->front();
        shrunk.size = 9;
        shrunk.modified = c.modified;
        const std::string zip = whole(dir.path(), "t", {shrunk});
        const std::size_t entry = 30 + 2 + 16;  // after the top folder
        EXPECT_EQ(u16_at(zip, entry + 10), c.time) << c.modified;
        EXPECT_EQ(u16_at(zip, entry + 12), c.date) << c.modified;
        // The second entry starts at 48; its header, the name t/f and the 5 bytes really read put
        // the descriptor at 86. Contents are stored uncompressed, so they take as many bytes as
        // the file.
        const std::size_t descriptor = entry + 30 + 3 + 5;
        EXPECT_EQ(u32_at(zip, descriptor), 0x08074b50u);
        EXPECT_EQ(u32_at(zip, descriptor + 4), crc32(0, std::string_view("12345")));
        EXPECT_EQ(u32_at(zip, descriptor + 8), 5u);
    }
    EXPECT_EQ(crc32(0, std::string_view("123456789")), 0xCBF43926u);
}

TEST(FilesZipArchive, ComesInChunkSizedPiecesWithTheCentralDirectoryLast) {
    TempDir dir;
    write_file(dir / "top/big", std::string(300000, 'x'));
    const auto entries = collect_download_entries(dir / "top");
    ZipStream zip(dir / "top", "top", *entries);
    std::vector<std::string> pieces;
    for (auto piece = zip.next(); piece && !piece->empty(); piece = zip.next())
        pieces.emplace_back(piece->begin(), piece->end());
    ASSERT_GE(pieces.size(), 5u);
    // A client that leaves early has been sent no central directory.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        EXPECT_GE(pieces[i].size(), ZipStream::chunk_size) << i;
        // Zip readers find the entries through the central directory, so an archive cut off before
        // the last piece does not pass for a whole one. Contents made of x alone cannot hold the
        // signature by chance.
        EXPECT_EQ(pieces[i].find("PK\x01\x02"), std::string::npos) << i;
    }
    EXPECT_NE(pieces.back().find("PK\x01\x02"), std::string::npos);
    const auto after = zip.next();
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->empty());
}

TEST(FilesZipArchive, AFileSwappedAfterTheListingGoesInEmptyAndNothingOutsideIsSent) {
    // Each swap runs between the listing and the streaming. It removes the old path first, because
    // create_symlink and copy_file fail on one that exists.
    const struct {
        const char* name;
        std::function<void(const fs::path& top, const fs::path& outside)> swap;
    } cases[] = {
        {"a file for a link out",
         [](const fs::path& top, const fs::path& outside) {
             fs::remove(top / "a.txt");
             fs::create_symlink(outside / "secret", top / "a.txt");
         }},
        {"a folder for a link out",
         [](const fs::path& top, const fs::path& outside) {
             fs::remove_all(top / "sub");
             // The listed sub/a.txt now resolves to a.txt in the outside folder, which is why that
             // file exists there.
             fs::create_symlink(outside, top / "sub");
         }},
        {"a link inside turned out",
         [](const fs::path& top, const fs::path& outside) {
             fs::remove(top / "link-in");
             fs::create_symlink(outside / "a.txt", top / "link-in");
         }},
        {"a file for another file",
         [](const fs::path& top, const fs::path& outside) {
             fs::remove(top / "a.txt");
             // No link is involved here: the path holds a regular file inside the tree, only not
             // the one that was listed.
             fs::copy_file(outside / "secret", top / "a.txt");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TempDir outside;
        const fs::path top = dir / "top";
        write_file(top / "a.txt", "listed-a");
        write_file(top / "sub/a.txt", "listed-sub");
        write_file(top / "kept.txt", "listed-kept");
        fs::create_symlink(top / "kept.txt", top / "link-in");
        write_file(outside / "secret", "outside-secret");
        write_file(outside / "a.txt", "outside-secret");
        const auto entries = collect_download_entries(top);
        ASSERT_TRUE(entries);
        c.swap(top, outside.path());

        const std::string zip = whole(top, "top", *entries);
        EXPECT_EQ(zip.find("outside-secret"), std::string::npos);
        EXPECT_NE(zip.find("listed-kept"), std::string::npos);
        write_file(dir / "top.zip", zip);
        // An entry whose file was swapped must still be well formed, or unzip would report an
        // error for the archive.
        const std::string listing = shell("unzip -t " + quoted(dir / "top.zip"));
        EXPECT_NE(listing.find("No errors detected"), std::string::npos) << listing;
    }
}
