#include "server/files/zip_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "base/fd.h"
#include "server/files/paths.h"
#include "server/files/text.h"

namespace fs = std::filesystem;

namespace server::files {
namespace {

constexpr auto crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Raw entry names of a folder; none when it cannot be listed.
std::optional<std::vector<std::string>> list_names(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0x0021;
};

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

class Bytes {
public:
    Bytes& u16(std::uint16_t v) {
        out_.push_back(static_cast<char>(v & 0xFF));
        out_.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    Bytes& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v & 0xFFFF)).u16(static_cast<std::uint16_t>(v >> 16)); }
    Bytes& text(const std::string& s) {
        out_.insert(out_.end(), s.begin(), s.end());
        return *this;
    }
    std::span<const char> view() const { return out_; }

private:
    std::vector<char> out_;
};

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
constexpr std::uint16_t flags = 0x0808;  // data descriptor, UTF-8 names

// Copies up to `size` bytes of the file into the writer; the CRC and count of what was sent.
std::expected<std::pair<std::uint32_t, std::uint32_t>, IoError> copy_file(DownloadWriter& writer, const fs::path& path,
                                                                          std::uint64_t size, std::vector<char>& buffer) {
    const int fd = open_regular_file(path.c_str()).release();
    if (fd < 0) return std::pair<std::uint32_t, std::uint32_t>{0, 0};
    std::uint32_t crc = 0;
    std::uint64_t done = 0;
    while (done < size) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        const ssize_t got = ::read(fd, buffer.data(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            const IoError error = IoError::last();
            ::close(fd);
            return std::unexpected(error);
        }
        if (got == 0) break;
        const std::span<const char> piece(buffer.data(), static_cast<std::size_t>(got));
        crc = crc32(crc, piece);
        if (auto sent = writer.write(piece); !sent) {
            ::close(fd);
            return std::unexpected(sent.error());
        }
        done += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    return std::pair{crc, static_cast<std::uint32_t>(done)};
}

}  // namespace

std::uint32_t crc32(std::uint32_t crc, std::span<const char> bytes) {
    crc = ~crc;
    for (const char byte : bytes) crc = crc_table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::optional<std::vector<DownloadEntry>> collect_download_entries(const fs::path& root, const DownloadLimits& limits) {
    struct Pending {
        fs::path path;
        std::string relative;
    };
    std::error_code root_error;
    const fs::path real_root = fs::canonical(root, root_error);
    // A link may only bring in what the folder itself holds.
    auto stays_inside = [&](const fs::path& link) {
        std::error_code ec;
        const fs::path target = fs::canonical(link, ec);
        return !root_error && !ec && lies_within(target, real_root);
    };
    std::vector<Pending> stack{{root, {}}};
    std::vector<DownloadEntry> entries;
    std::uint64_t total = 0;
    while (!stack.empty()) {
        const Pending folder = std::move(stack.back());
        stack.pop_back();
        auto names = list_names(folder.path);
        if (!names) continue;
        std::stable_sort(names->begin(), names->end());
        for (const auto& name : *names) {
            const fs::path full = folder.path / name;
            const std::string text = lossy_utf8(name);
            std::string relative = folder.relative.empty() ? text : folder.relative + "/" + text;
            struct stat own;
            struct stat followed;
            if (::lstat(full.c_str(), &own) != 0 || ::stat(full.c_str(), &followed) != 0) continue;
            const bool link = S_ISLNK(own.st_mode);
            DownloadEntry entry{std::move(relative), 0, modified_secs(followed).value_or(0), followed.st_mode, false};
            if (S_ISDIR(followed.st_mode)) {
                if (link) continue;
                entry.folder = true;
                stack.push_back({full, entry.relative_path});
            } else if (S_ISREG(followed.st_mode)) {
                if (link && !stays_inside(full)) continue;
                entry.size = static_cast<std::uint64_t>(followed.st_size);
                total += entry.size;
            } else {
                continue;
            }
            entries.push_back(std::move(entry));
            if (total > limits.max_total || entries.size() > limits.max_entries) return std::nullopt;
        }
    }
    return entries;
}

DownloadWriter::DownloadWriter(Send send) : send_(std::move(send)) { buffer_.reserve(chunk_size); }

std::expected<void, IoError> DownloadWriter::write(std::span<const char> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() >= chunk_size) return send_chunk();
    return {};
}

std::expected<void, IoError> DownloadWriter::send_chunk() {
    if (buffer_.empty()) return {};
    std::vector<char> full;
    full.reserve(chunk_size);
    full.swap(buffer_);
    if (!send_(std::move(full))) return std::unexpected(IoError::with_text(EPIPE, "下载取消了"));
    return {};
}

std::expected<void, IoError> write_zip(DownloadWriter& writer, const fs::path& root, const std::string& top,
                                       const std::vector<DownloadEntry>& entries) {
    std::vector<CentralRecord> records;
    records.reserve(entries.size() + 1);
    std::uint32_t offset = 0;
    std::vector<char> buffer(0x10000, 0);

    auto write_entry = [&](const DownloadEntry& entry) -> std::expected<void, IoError> {
        std::string name = entry.relative_path.empty() ? top : top + "/" + entry.relative_path;
        if (entry.folder) name += '/';
        const DosTime when = dos_time(entry.modified);
        Bytes header;
        header.u32(0x04034b50).u16(version_needed).u16(flags).u16(0).u16(when.time).u16(when.date);
        header.u32(0).u32(0).u32(0).u16(static_cast<std::uint16_t>(name.size())).u16(0).text(name);
        if (auto sent = writer.write(header.view()); !sent) return sent;
        std::uint32_t crc = 0;
        std::uint32_t size = 0;
        if (!entry.folder) {
            auto copied = copy_file(writer, root / entry.relative_path, entry.size, buffer);
            if (!copied) return std::unexpected(copied.error());
            std::tie(crc, size) = *copied;
        }
        Bytes descriptor;
        descriptor.u32(0x08074b50).u32(crc).u32(size).u32(size);
        if (auto sent = writer.write(descriptor.view()); !sent) return sent;
        const auto name_length = static_cast<std::uint32_t>(name.size());
        records.push_back({std::move(name), crc, size, when, entry.mode, offset, entry.folder});
        offset += 30 + name_length + size + 16;
        return {};
    };

    if (auto done = write_entry({"", 0, 0, 0755, true}); !done) return done;
    for (const auto& entry : entries)
        if (auto done = write_entry(entry); !done) return done;

    std::uint32_t directory_size = 0;
    for (const auto& record : records) {
        const std::uint32_t attributes =
            record.folder ? ((0x4000u | (record.mode & 0xFFFu)) << 16) | 0x10u : (0x8000u | (record.mode & 0xFFFu)) << 16;
        Bytes central;
        central.u32(0x02014b50).u16(0x0314).u16(version_needed).u16(flags).u16(0);
        central.u16(record.when.time).u16(record.when.date).u32(record.crc).u32(record.size).u32(record.size);
        central.u16(static_cast<std::uint16_t>(record.name.size())).u16(0).u16(0).u16(0).u16(0);
        central.u32(attributes).u32(record.offset).text(record.name);
        if (auto sent = writer.write(central.view()); !sent) return sent;
        directory_size += 46 + static_cast<std::uint32_t>(record.name.size());
    }
    const auto count = static_cast<std::uint16_t>(records.size());
    Bytes end;
    end.u32(0x06054b50).u16(0).u16(0).u16(count).u16(count).u32(directory_size).u32(offset).u16(0);
    return writer.write(end.view());
}

}  // namespace server::files
