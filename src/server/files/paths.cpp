/*
 * Does the path work behind the workspace requests: it creates and moves items, picks free names,
 * compares paths by their components and finds the git folder a path belongs to. Existence is
 * tested on the item itself, without following a link. The worktree functions build on each other:
 * git_common_dir climbs to the nearest ".git", and linked_worktree_folder matches the result
 * against that of each root. Comparisons are textual, so links and ".." must be resolved before a
 * path is compared.
 */
#include "server/files/paths.h"

#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include "base/fd.h"
#include "server/files/text.h"

namespace fs = std::filesystem;

namespace server::files {
namespace {

constexpr std::size_t max_pointer_file_bytes = 65536;

std::unexpected<Failure> os_failure(int number) { return std::unexpected(io_error_code(IoError::os(number))); }

Done create_parents(const fs::path& path) {
    const fs::path parent = path.parent_path();
    // A bare name has an empty parent, and "/" is its own parent; neither leaves anything to
    // create.
    if (parent.empty() || parent == path) return {};
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return os_failure(ec.value());
    return {};
}

std::vector<std::string> components(const fs::path& path) {
    std::vector<std::string> out;
    for (const auto& part : path) {
        const std::string& text = part.native();
        // A trailing slash yields an empty part, so "a/b/" and "a/./b" both become "a", "b". A
        // ".." stays as it is.
        if (text.empty() || text == ".") continue;
        out.push_back(text);
    }
    return out;
}

bool lstat_ok(const fs::path& path, struct stat& out) { return ::lstat(path.c_str(), &out) == 0; }

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// A git pointer file of the project's (".git", "commondir"): regular, not through a link, and small.
std::optional<std::string> read_pointer_file(const fs::path& path) {
    auto text = base::read_regular_file(path.c_str(), {max_pointer_file_bytes, base::Links::refused});
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace

Done create_path(const fs::path& path, bool folder) {
    struct stat existing;
    if (lstat_ok(path, existing)) return std::unexpected(Failure{"exists", std::nullopt});
    if (auto made = create_parents(path); !made) return made;
    if (folder) {
        if (::mkdir(path.c_str(), 0777) != 0) return os_failure(errno);
        return {};
    }
    // O_EXCL refuses an item that appeared after the check above; EEXIST then gives the same
    // "exists" answer.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return os_failure(errno);
    ::close(fd);
    return {};
}

Done move_path(const fs::path& from, const fs::path& to) {
    const bool same = same_components(from, to);
    // Renaming "Readme" to "readme" on a case-insensitive file system finds the source itself
    // under the new name, so the plain existence check would refuse it. Identical paths do not
    // count as case-only and end in "exists".
    const bool case_only = !same && lower_case(from.native()) == lower_case(to.native());
    struct stat target;
    if (case_only) {
        // On a case-sensitive file system the new name may be a distinct item: keep it.
        struct stat source;
        if (lstat_ok(to, target) && lstat_ok(from, source) &&
            (source.st_dev != target.st_dev || source.st_ino != target.st_ino))
            return std::unexpected(Failure{"exists", std::nullopt});
    } else if (lstat_ok(to, target)) {
        return std::unexpected(Failure{"exists", std::nullopt});
    }
    if (auto made = create_parents(to); !made) return made;
    // RENAME_NOREPLACE would also take the source under its new spelling for an existing target,
    // so this case uses the plain rename.
    if (case_only) {
        if (::rename(from.c_str(), to.c_str()) != 0) return os_failure(errno);
        return {};
    }
    // No-replace closes the window between the check above and the rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // These two can mean that the file system or the kernel lacks the flag, so a plain rename
    // follows. Moving a folder into itself gives EINVAL as well, and the plain rename then reports
    // it again.
    if (errno != EINVAL && errno != ENOSYS) return os_failure(errno);
    if (::rename(from.c_str(), to.c_str()) != 0) return os_failure(errno);
    return {};
}

bool exists_in(const fs::path& folder, const std::string& name) {
    struct stat existing;
    return lstat_ok(folder / name, existing);
}

std::string unique_name(const std::string& name, const fs::path& folder, bool is_folder) {
    if (!exists_in(folder, name)) return name;
    const auto dot = name.rfind('.');
    // A leading dot starts no extension: ".env" becomes ".env copy", while "a.tar.gz" becomes
    // "a.tar copy.gz". A folder's name is never split.
    const bool has_extension = !is_folder && dot != std::string::npos && dot != 0;
    const std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string extension = has_extension ? name.substr(dot) : std::string();
    if (std::string candidate = stem + " copy" + extension; !exists_in(folder, candidate)) return candidate;
    for (std::uint64_t counter = 2;; ++counter) {
        std::string candidate = stem + " copy " + std::to_string(counter) + extension;
        if (!exists_in(folder, candidate)) return candidate;
    }
}

std::string random_uuid() {
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // The high half of byte 6 holds the version: 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become 10, so its first digit is 8, 9, A or B: 0xFF becomes 0xBF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

fs::path temp_sibling(const fs::path& target) {
    const std::string name = lossy_utf8(target.filename().native());
    fs::path out = target;
    // A new UUID each time keeps two writes to the same target apart.
    out.replace_filename("." + name + ".tolva-" + random_uuid());
    return out;
}

std::optional<std::uint64_t> modified_secs(const struct stat& metadata) {
    // A negative time would turn into a huge number in the unsigned result.
    if (metadata.st_mtim.tv_sec < 0) return std::nullopt;
    return static_cast<std::uint64_t>(metadata.st_mtim.tv_sec);
}

bool same_components(const fs::path& a, const fs::path& b) {
    return a.is_absolute() == b.is_absolute() && components(a) == components(b);
}

bool lies_within(const fs::path& path, const fs::path& root) {
    if (path.is_absolute() != root.is_absolute()) return false;
    const auto inner = components(path);
    const auto outer = components(root);
    // Whole components are compared, so "/a/bc" is not within "/a/b". The size test comes first,
    // because std::equal would otherwise read past the end of a shorter path.
    return outer.size() <= inner.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

fs::path resolved_path(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    // On an error the path comes back unresolved, not empty.
    return ec ? path : out;
}

std::optional<GitCommonDir> git_common_dir(const fs::path& path) {
    std::error_code ec;
    for (fs::path folder = path;; folder = folder.parent_path()) {
        const fs::path dot_git = folder / ".git";
        // An error here, such as a missing ".git", leaves a status that passes neither test below,
        // and the climb goes on.
        const auto status = fs::status(dot_git, ec);
        if (fs::is_directory(status)) {
            fs::path canonical = fs::canonical(dot_git, ec);
            if (ec) return std::nullopt;
            return GitCommonDir{canonical, false, folder, canonical};
        }
        if (fs::exists(status)) {
            const auto text = read_pointer_file(dot_git);
            if (!text) return std::nullopt;
            const std::string line = first_line(*text);
            if (line.size() < 7 || line.compare(0, 7, "gitdir:") != 0) return std::nullopt;
            // An absolute path after "gitdir:" replaces the folder when joined; a relative one is
            // taken from the folder that holds the ".git" file.
            const fs::path git_dir = folder / trimmed(line.substr(7));
            fs::path common = git_dir;
            // With "/r/.git/worktrees/w" as the git folder and "../.." in its "commondir", the
            // common folder is "/r/.git". Without a "commondir" the git folder is its own common
            // folder, and the result still counts as linked.
            if (const auto common_text = read_pointer_file(git_dir / "commondir"))
                common = git_dir / trimmed(*common_text);
            fs::path canonical = fs::canonical(common, ec);
            if (ec) return std::nullopt;
            return GitCommonDir{canonical, true, folder, git_dir};
        }
        // Ends at the file system's root, or once a relative path has been used up.
        if (!folder.has_relative_path() || folder.parent_path() == folder) return std::nullopt;
    }
}

std::optional<fs::path> linked_worktree_folder(const fs::path& path, const std::vector<std::string>& roots) {
    if (roots.empty()) return std::nullopt;
    const auto own = git_common_dir(path);
    if (!own || !own->linked) return std::nullopt;
    std::optional<fs::path> out;
    for (const auto& root : roots) {
        const fs::path real_root = resolved_path(root);
        const auto theirs = git_common_dir(real_root);
        if (!theirs || !same_components(theirs->path, own->path)) continue;
        // For a root "/r/sub" in the repository "/r" and a worktree "/w", the place is "sub" and
        // the folder "/w/sub". A root that is the repository's top gives ".", which stands for
        // "/w" itself.
        const fs::path place = real_root.lexically_relative(theirs->top);
        fs::path folder = place == "." ? own->top : own->top / place;
        // A later match replaces the kept one when it encloses it, so the outermost stays whatever
        // the order of the roots.
        if (lies_within(path, folder) && (!out || lies_within(*out, folder))) out = std::move(folder);
    }
    return out;
}

bool in_linked_worktree_of(const fs::path& path, const std::vector<std::string>& roots) {
    return linked_worktree_folder(path, roots).has_value();
}

}  // namespace server::files
