#include "server/files/drops.h"

#include "server/core/process_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "base/fd.h"
#include "base/git_confinement.h"
#include "server/files/io_error.h"
#include "server/files/paths.h"
#include "server/files/text.h"
#include "server/core/user.h"

namespace fs = std::filesystem;

namespace server::drops {
namespace {

constexpr std::size_t max_name_bytes = 200;
// A longer exclude file is no one's own writing: it is left as it is.
constexpr std::size_t max_exclude_bytes = 1 << 20;

std::size_t extension_start(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name.size() : dot;
}

std::string shortened(const std::string& name) {
    if (name.size() <= max_name_bytes) return name;
    const std::size_t dot = extension_start(name);
    const std::string extension = name.substr(dot);
    std::size_t keep = std::max<std::ptrdiff_t>(
        static_cast<std::ptrdiff_t>(max_name_bytes) - static_cast<std::ptrdiff_t>(extension.size()), 1);
    keep = std::min(keep, dot);
    // Back to a character boundary: never cut a UTF-8 sequence.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + extension;
}

// A folder of `parent` made private when missing, never through a link, and refused when
// another user owns it or may write in it: they could take the drops or swap them. A group
// that is the user's own alone is no other user (folders made under umask 002 are group
// writable there).
base::Fd private_folder(int parent, const char* name) {
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return base::Fd();
    base::Fd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0) return base::Fd();
    const bool group_may_write = (info.st_mode & S_IWGRP) != 0 && !is_private_group(info.st_gid);
    if (info.st_uid != ::geteuid() || (info.st_mode & S_IWOTH) != 0 || group_may_write) return base::Fd();
    return folder;
}

// The common git folder of the linked worktree whose ".git" file stands in `top`, when that
// file names the worktree's own git folder: a "gitdir:" line alone may name another
// repository's folder.
base::Fd linked_common_folder(const fs::path& top) {
    const auto git = files::git_common_dir(top);
    if (!git || !git->linked || git->top != top || base::git_confinement::foreign_git_folder(top)) return base::Fd();
    return base::Fd(::open(git->path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The git folder whose "info/exclude" serves the repository `folder` lies in, when it is the
// repository's own: the first ".git" above, a folder itself or the pointer file of a linked
// worktree of the repository's. Anything else met first leaves none: a link could lead out of
// the repository.
base::Fd own_git_folder(const fs::path& folder) {
    for (fs::path at = folder;; at = at.parent_path()) {
        base::Fd git(::open((at / ".git").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (git.valid()) return git;
        if (errno == ENOTDIR) return linked_common_folder(at);
        if (errno != ENOENT || at == at.parent_path() || !at.has_relative_path()) return base::Fd();
    }
}

// ".tolva/drops" of `folder`, the folder itself made first when missing.
base::Fd drops_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::Fd();
    const base::Fd session(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!session.valid()) return base::Fd();
    const base::Fd tolva = private_folder(session.get(), ".tolva");
    if (!tolva.valid()) return base::Fd();
    return private_folder(tolva.get(), "drops");
}

}  // namespace

std::string drop_file_name(const std::string& client_name) {
    const auto slash = client_name.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? client_name : client_name.substr(slash + 1);
    std::string name = files::trimmed(server::strip_control_chars(last));
    if (name == "." || name == "..") return {};
    return shortened(name);
}

std::expected<fs::path, std::string> save_drop(const fs::path& folder, const std::string& client_name,
                                               std::string_view content, const DropLimits& limits) {
    if (content.size() > limits.max_bytes) return std::unexpected("too-large");
    const std::string name = drop_file_name(client_name);
    if (name.empty()) return std::unexpected("bad-name");
    const base::Fd drops = drops_folder(folder);
    if (!drops.valid()) return std::unexpected("unwritable");

    const std::size_t dot = extension_start(name);
    const std::string stem = name.substr(0, dot);
    const std::string extension = name.substr(dot);
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string candidate = attempt == 1   ? name
                                      : attempt == 2 ? stem + " copy" + extension
                                                     : stem + " copy " + std::to_string(attempt - 1) + extension;
        base::Fd file(::openat(drops.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!file.valid()) {
            if (errno == EEXIST) continue;
            return std::unexpected("unwritable");
        }
        const bool stored = files::write_all(file.get(), content) && ::fsync(file.get()) == 0;
        file.reset();
        if (!stored) {
            ::unlinkat(drops.get(), candidate.c_str(), 0);
            return std::unexpected("unwritable");
        }
        exclude_from_git(folder);
        return folder / ".tolva" / "drops" / candidate;
    }
    return std::unexpected("unwritable");
}

void exclude_from_git(const fs::path& folder) {
    const base::Fd git = own_git_folder(folder);
    if (!git.valid() || (::mkdirat(git.get(), "info", 0777) != 0 && errno != EEXIST)) return;
    const base::Fd info(::openat(git.get(), "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!info.valid()) return;
    const base::Fd exclude =
        base::open_regular_file_at(info.get(), "exclude", base::Links::refused, O_RDWR | O_APPEND | O_CREAT);
    if (!exclude.valid()) return;
    const auto text = base::read_bounded(exclude.get(), {max_exclude_bytes});
    if (!text) return;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);)
        if (files::trimmed(line) == ".tolva/") return;
    files::write_all(exclude.get(), (!text->empty() && text->back() != '\n' ? "\n" : "") + std::string(".tolva/\n"));
}

}  // namespace server::drops
