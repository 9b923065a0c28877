/*
 * Keeps project icons as files named after the SHA-256 of their own content. Saving checks the
 * hash, the size and the digest before anything is written, then moves a finished temporary file
 * into place. Saving and reading both check the hash's form before they build a path from it,
 * since it becomes part of a file name. Pruning works from the names alone and opens no icon.
 */
#include "server/files/icons.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include "server/core/log.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "base/base64.h"
#include "base/error.h"
#include "server/files/io_error.h"

namespace fs = std::filesystem;

namespace server::icons {
namespace {

bool valid_hash(const std::string& hash) {
    // A SHA-256 digest has 32 bytes, two digits each. Upper-case digits are refused, because
    // sha256_hex writes lower case and the names are compared as text.
    if (hash.size() != 64) return false;
    for (const char c : hash)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : digest) {
        // High half first: the byte 0xA7 gives "a", then "7".
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

// Writes through "<hash>.png.tmp" so a reader never sees half an icon.
std::optional<std::string> store(const fs::path& target, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return base::os_error_text(ec.value());
    // The temporary file is in the target's own folder, so the rename stays within one file system
    // and replaces the name in one step.
    const fs::path temporary = fs::path(target).replace_extension("png.tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return base::os_error_text(errno);
    if (auto written = files::write_all(fd, bytes); !written) {
        ::close(fd);
        return written.error().text;
    }
    // Closing can still report a failed write, so its result counts before the file gets its final
    // name.
    if (::close(fd) != 0) return base::os_error_text(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return base::os_error_text(errno);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> save_project_icon(const fs::path& folder, const std::string& hash,
                                             const std::string& base64_data, const IconLimits& limits) {
    if (!valid_hash(hash)) return "bad-hash";
    const fs::path target = folder / "icons" / (hash + ".png");
    std::error_code ec;
    // The name stands for the content, so an icon already there counts as saved and the data sent
    // is not even decoded.
    if (fs::exists(target, ec)) return std::nullopt;
    // A repeated sodium_init returns 1, so a negative result alone is a failure.
    if (sodium_init() < 0) return "unwritable";
    const auto bytes = base::base64_decode(base64_data);
    if (!bytes) return "bad-data";
    // The limit is on the decoded bytes; exactly max_bytes still passes.
    if (bytes->size() > limits.max_bytes) return "too-large";
    if (sha256_hex(*bytes) != hash) return "hash-mismatch";
    if (const auto failure = store(target, *bytes)) {
        log::warn(log::files, "存不了项目图标", {{"err", *failure}});
        return "unwritable";
    }
    return std::nullopt;
}

std::optional<std::string> read_icon(const fs::path& folder, const std::string& hash) {
    if (!valid_hash(hash)) return std::nullopt;
    std::ifstream file(folder / "icons" / (hash + ".png"), std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return base::base64_encode(bytes);
}

void prune_icons(const fs::path& folder, const std::set<std::string>& keep) {
    std::error_code error;
    // Collected first and removed afterwards, so the folder does not change under the iterator.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder / "icons", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // "<hash>.png" is looked up as "<hash>". A leftover "<hash>.png.tmp" fails the suffix test
        // and goes too. That test comes first, so size() - 4 cannot wrap on a short name.
        if (!(name.ends_with(".png") && keep.contains(name.substr(0, name.size() - 4)))) doomed.push_back(it->path());
    }
    for (const auto& path : doomed) fs::remove_all(path, error);
}

}  // namespace server::icons
