/*
 * Packs a folder into a zip archive without compression, one piece at a time.
 * collect_download_entries walks the tree and fixes the list of entries with their sizes, device
 * and inode numbers; a ZipStream built from that list runs State::step in each next() until a
 * piece is full. The steps write each entry's header, content and descriptor, then the central
 * records, then the end record, so the checksums, sizes and offsets gathered in the first phase
 * are known by the second. Content is opened through ListedFiles, which compares each file with
 * the listing.
 */
#include "server/files/zip_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "base/fd.h"
#include "base/folder_walk.h"
#include "server/files/paths.h"
#include "server/files/text.h"

namespace fs = std::filesystem;

namespace server::files {
namespace {

// The CRC-32 remainder of each byte value, worked out at compile time so that crc32 does one
// lookup per byte instead of eight shifts. For n = 128, seven shifts bring it down to 1 and the
// eighth applies the polynomial, so table[128] is 0xEDB88320 itself.
constexpr auto crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// A time in the packed form of zip headers. The default date is 1 January 1980, the earliest it
// can hold: day 1 + month 1 * 32 + year 0 * 512 = 33 = 0x0021.
struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0x0021;
};

// Converts in UTC, with seconds halved to fit their 5 bits. 2024-03-05 13:45:30 gives time 15 + 45
// * 32 + 13 * 2048 = 28079 and date 5 + 3 * 32 + 44 * 512 = 22629. Years before 1980 become the
// default, and those after 2107 are held at 127, the most that 7 bits take.
DosTime dos_time(std::uint64_t seconds) {
    using namespace std::chrono;
    const auto days = floor<std::chrono::days>(sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(seconds))));
    const year_month_day ymd(days);
    const int year = static_cast<int>(ymd.year());
    if (year < 1980) return {};
    const hh_mm_ss clock(sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(seconds))) - days);
    DosTime out;
    out.time = static_cast<std::uint16_t>(clock.seconds().count() / 2 + clock.minutes().count() * 32 +
                                          clock.hours().count() * 2048);
    out.date = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day()) + static_cast<unsigned>(ymd.month()) * 32 +
                                          std::min(year - 1980, 127) * 512);
    return out;
}

// Builds a record in the little-endian order zip asks for, whatever the host's own:
// u32(0x04034b50) appends 50 4B 03 04. Each call returns the object, so a record reads as one
// chain of fields.
class Bytes {
public:
    Bytes& u16(std::uint16_t v) {
        out_.push_back(static_cast<char>(v & 0xFF));
        out_.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    Bytes& u32(std::uint32_t v) {
        return u16(static_cast<std::uint16_t>(v & 0xFFFF)).u16(static_cast<std::uint16_t>(v >> 16));
    }
    Bytes& text(const std::string& s) {
        out_.insert(out_.end(), s.begin(), s.end());
        return *this;
    }
    std::span<const char> view() const { return out_; }

private:
    std::vector<char> out_;
};

// What the central directory repeats about an entry. begin fills it, copy adds to the checksum and
// size, and it is kept until every entry has been written.
struct CentralRecord {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
    DosTime when;
    std::uint32_t mode = 0;
    std::uint32_t offset = 0;
    bool folder = false;
};

constexpr std::uint16_t version_needed = 20;
// The descriptor bit is what lets begin write zeros for the checksum and sizes, which are known
// only after the content has gone out.
constexpr std::uint16_t flags = 0x0808;  // data descriptor, UTF-8 names

// Opens the listed files from the folder's own descriptor, never through a link that was
// not listed, so that nothing swapped in since the listing is sent.
class ListedFiles {
public:
    explicit ListedFiles(const fs::path& root) : root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

    // The entry's file; none when it is not the one the walk saw.
    base::Fd open(const DownloadEntry& entry) {
        // "a/b/c.txt" splits into "a/b" and "c.txt"; a name without a slash has an empty parent,
        // which stands for the root.
        const auto slash = entry.relative_path.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : entry.relative_path.substr(0, slash);
        const std::string name = entry.relative_path.substr(slash == std::string::npos ? 0 : slash + 1);
        const int folder = folder_fd(parent);
        if (folder < 0) return base::Fd();
        base::Fd file =
            base::open_regular_file_at(folder, name.c_str(), entry.link ? base::Links::follow : base::Links::refused);
        // Compared on the open descriptor, so the answer holds for the very file that will be
        // read. A listed link that now leads elsewhere fails here too.
        struct stat info{};
        if (!file.valid() || ::fstat(file.get(), &info) != 0 || info.st_dev != entry.device ||
            info.st_ino != entry.inode)
            return base::Fd();
        return file;
    }

private:
    // A folder's files mostly come one after another, so the last folder opened is kept.
    int folder_fd(const std::string& relative) {
        // Goes down one name at a time, because O_NOFOLLOW covers only the last name of a path:
        // opening "a/b" in one call would still follow a link at "a". The result stays owned by
        // this object and is good until another folder is asked for.
        if (relative.empty()) return root_.get();
        if (relative == cached_path_ && cached_.valid()) return cached_.get();
        base::Fd current;
        std::size_t start = 0;
        while (start <= relative.size()) {
            const std::size_t end = std::min(relative.find('/', start), relative.size());
            const std::string part = relative.substr(start, end - start);
            const int from = current.valid() ? current.get() : root_.get();
            // openat runs before the assignment replaces `current`, so the parent is still open
            // while its child is looked up.
            current = base::Fd(::openat(from, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!current.valid()) break;
            start = end + 1;
        }
        // A failed folder is stored as well, but the test above wants a valid descriptor, so the
        // next call tries again.
        cached_path_ = relative;
        cached_ = std::move(current);
        return cached_.get();
    }

    base::Fd root_;
    std::string cached_path_;
    base::Fd cached_;
};

}  // namespace

// The inversions on entry and exit cancel out between calls, so crc32(crc32(0, a), b) equals the
// checksum of a followed by b.
std::uint32_t crc32(std::uint32_t crc, std::span<const char> bytes) {
    crc = ~crc;
    for (const char byte : bytes) crc = crc_table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::optional<std::vector<DownloadEntry>> collect_download_entries(const fs::path& root, const DownloadLimits& limits) {
    std::error_code root_error;
    // Resolved once for all links; if it fails, stays_inside answers no for each of them.
    const fs::path real_root = fs::canonical(root, root_error);
    // A link may only bring in what the folder itself holds.
    auto stays_inside = [&](const fs::path& link) {
        std::error_code ec;
        const fs::path target = fs::canonical(link, ec);
        return !root_error && !ec && lies_within(target, real_root);
    };
    std::vector<DownloadEntry> entries;
    std::uint64_t total = 0;
    bool too_large = false;
    base::FolderWalk walk(limits.max_listed);
    const auto end = walk.walk(root, base::whole_tree_depth, base::Links::refused, [&](const base::WalkEntry& item) {
        struct stat own;
        struct stat followed;
        // lstat tells whether the name is itself a link, stat describes what it leads to. Size,
        // time and inode come from the latter, since that is what ListedFiles::open will see. A
        // dangling link fails stat and is left out.
        if (too_large || ::lstat(item.path.c_str(), &own) != 0 || ::stat(item.path.c_str(), &followed) != 0)
            return false;
        const bool link = S_ISLNK(own.st_mode);
        std::string relative;
        for (const auto& name : item.relative) relative += (relative.empty() ? "" : "/") + lossy_utf8(name.native());
        DownloadEntry entry{std::move(relative), 0,     modified_secs(followed).value_or(0),
                            followed.st_mode,    false, followed.st_dev,
                            followed.st_ino,     link};
        if (S_ISDIR(followed.st_mode)) {
            if (link) return false;
            entry.folder = true;
        } else if (S_ISREG(followed.st_mode)) {
            if (link && !stays_inside(item.path)) return false;
            entry.size = static_cast<std::uint64_t>(followed.st_size);
            total += entry.size;
        } else {
            return false;
        }
        entries.push_back(std::move(entry));
        // Reaching a limit exactly is still allowed. The entry that passes it is already in the
        // list, but the whole list is then dropped below.
        too_large = total > limits.max_total || entries.size() > limits.max_entries;
        return !too_large;
    });
    if (too_large || end.bounded) return std::nullopt;
    return entries;
}

struct ZipStream::State {
    State(const fs::path& root, const std::string& top) : files(root), top(top) {}

    ListedFiles files;
    std::string top;
    std::vector<DownloadEntry> entries;  // the top folder first
    std::size_t next_entry = 0;
    // The entry being written, and what is left of its file.
    CentralRecord current;
    base::Fd file;
    std::uint64_t left = 0;
    bool copying = false;
    std::vector<CentralRecord> records;
    // Where the next local header will start; after the last entry, where the central directory
    // starts.
    std::uint32_t offset = 0;
    std::size_t next_record = 0;
    std::uint32_t directory_size = 0;
    bool finished = false;

    // Adds the next part of the archive to `out`: a header, a read of a file, a descriptor,
    // a central record or the end.
    std::expected<void, IoError> step(std::vector<char>& out) {
        // Comes first because begin has already moved next_entry on: this entry's content and
        // descriptor must be out before another header.
        if (copying) return copy(out);
        if (next_entry < entries.size()) {
            begin(entries[next_entry++], out);
        } else if (next_record < records.size()) {
            central(records[next_record++], out);
        } else {
            // Fits 16 bits under the default limits: 65000 entries and the top folder make 65001.
            const auto count = static_cast<std::uint16_t>(records.size());
            Bytes end;
            end.u32(0x06054b50).u16(0).u16(0).u16(count).u16(count).u32(directory_size).u32(offset).u16(0);
            append(out, end);
            finished = true;
        }
        return {};
    }

    static void append(std::vector<char>& out, const Bytes& bytes) {
        out.insert(out.end(), bytes.view().begin(), bytes.view().end());
    }

    // Writes the local header and notes its offset for the central record. A folder is marked by
    // the slash at the end of its name and, having no content, is finished at once.
    void begin(const DownloadEntry& entry, std::vector<char>& out) {
        std::string name = entry.relative_path.empty() ? top : top + "/" + entry.relative_path;
        if (entry.folder) name += '/';
        const DosTime when = dos_time(entry.modified);
        Bytes header;
        header.u32(0x04034b50).u16(version_needed).u16(flags).u16(0).u16(when.time).u16(when.date);
        header.u32(0).u32(0).u32(0).u16(static_cast<std::uint16_t>(name.size())).u16(0).text(name);
        append(out, header);
        current = {std::move(name), 0, 0, when, entry.mode, offset, entry.folder};
        if (entry.folder) return finish_entry(out);
        // A file that cannot be opened is no error: copy finds it invalid and ends the entry with
        // size 0.
        file = files.open(entry);
        left = entry.size;
        copying = true;
    }

    // Up to what the piece still has room for (it is short of a chunk while it is being
    // made), and no more than the walk saw.
    std::expected<void, IoError> copy(std::vector<char>& out) {
        if (!file.valid() || left == 0) {
            finish_entry(out);
            return {};
        }
        const std::size_t start = out.size();
        // next() calls step only while the piece is below chunk_size, so the subtraction cannot
        // wrap. With 100 bytes already in the piece and 200000 left, 65436 are asked for.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size - start, left));
        out.resize(start + want);
        ssize_t got;
        do got = ::read(file.get(), out.data() + start, want);
        while (got < 0 && errno == EINTR);
        if (got < 0) return std::unexpected(IoError::last());
        out.resize(start + static_cast<std::size_t>(got));
        if (got == 0) left = 0;  // shorter than listed: what there was
        const std::span<const char> piece(out.data() + start, static_cast<std::size_t>(got));
        current.crc = crc32(current.crc, piece);
        // Counts what was read, not what was listed, so the descriptor is right for a file that
        // has shrunk.
        current.size += static_cast<std::uint32_t>(got);
        left -= std::min<std::uint64_t>(left, static_cast<std::uint64_t>(got));
        return {};
    }

    void finish_entry(std::vector<char>& out) {
        copying = false;
        file.reset();
        Bytes descriptor;
        descriptor.u32(0x08074b50).u32(current.crc).u32(current.size).u32(current.size);
        append(out, descriptor);
        // 30 is the fixed part of the local header and 16 the descriptor. A first folder "a/"
        // takes 30 + 2 + 0 + 16 = 48 bytes, so the next header is at 48. This needs the name
        // before it is moved away.
        offset += 30 + static_cast<std::uint32_t>(current.name.size()) + current.size + 16;
        records.push_back(std::move(current));
    }

    void central(const CentralRecord& record, std::vector<char>& out) {
        // The upper half is the Unix mode with its type bits set afresh, the low 0x10 the DOS
        // folder flag: a folder of mode 0755 gives 0x41ED0010, a file of mode 0644 gives
        // 0x81A40000.
        const std::uint32_t attributes = record.folder ? ((0x4000u | (record.mode & 0xFFFu)) << 16) | 0x10u
                                                       : (0x8000u | (record.mode & 0xFFFu)) << 16;
        Bytes bytes;
        bytes.u32(0x02014b50).u16(0x0314).u16(version_needed).u16(flags).u16(0);
        bytes.u16(record.when.time).u16(record.when.date).u32(record.crc).u32(record.size).u32(record.size);
        bytes.u16(static_cast<std::uint16_t>(record.name.size())).u16(0).u16(0).u16(0).u16(0);
        bytes.u32(attributes).u32(record.offset).text(record.name);
        append(out, bytes);
        directory_size += 46 + static_cast<std::uint32_t>(record.name.size());
    }
};

ZipStream::ZipStream(const fs::path& root, const std::string& top, const std::vector<DownloadEntry>& entries)
    : state_(std::make_unique<State>(root, top)) {
    state_->entries.reserve(entries.size() + 1);
    // The empty path makes begin use `top` alone as the name; the time 0 comes out as 1 January
    // 1980.
    state_->entries.push_back({"", 0, 0, 0755, true});
    state_->entries.insert(state_->entries.end(), entries.begin(), entries.end());
    state_->records.reserve(entries.size() + 1);
}

ZipStream::~ZipStream() = default;

std::expected<std::vector<char>, IoError> ZipStream::next() {
    std::vector<char> out;
    out.reserve(chunk_size);
    // The last step may carry the piece past chunk_size. On an error the piece is lost although
    // the state has moved on, so the archive cannot be continued.
    while (out.size() < chunk_size && !state_->finished)
        if (auto stepped = state_->step(out); !stepped) return std::unexpected(stepped.error());
    return out;
}

}  // namespace server::files
