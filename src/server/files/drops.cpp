#include "server/files/drops.h"

#include "server/process_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "server/files/child_process.h"
#include "server/files/io_error.h"
#include "server/files/text.h"

namespace fs = std::filesystem;

namespace server::drops {
namespace {

constexpr std::size_t max_name_bytes = 200;

std::size_t extension_start(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name.size() : dot;
}

std::string shortened(const std::string& name) {
    if (name.size() <= max_name_bytes) return name;
    const std::size_t dot = extension_start(name);
    const std::string extension = name.substr(dot);
    std::size_t keep = std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(max_name_bytes) -
                                                    static_cast<std::ptrdiff_t>(extension.size()), 1);
    keep = std::min(keep, dot);
    // Back to a character boundary: never cut a UTF-8 sequence.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + extension;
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
    const fs::path drops = folder / ".tolva" / "drops";
    std::error_code ec;
    fs::create_directories(drops, ec);
    if (ec) return std::unexpected("unwritable");

    const std::size_t dot = extension_start(name);
    const std::string stem = name.substr(0, dot);
    const std::string extension = name.substr(dot);
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string candidate = attempt == 1   ? name
                                      : attempt == 2 ? stem + " copy" + extension
                                                     : stem + " copy " + std::to_string(attempt - 1) + extension;
        const fs::path target = drops / candidate;
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected("unwritable");
        }
        const bool stored = files::write_all(fd, content) && ::fsync(fd) == 0;
        ::close(fd);
        if (!stored) {
            ::unlink(target.c_str());
            return std::unexpected("unwritable");
        }
        exclude_from_git(folder);
        return target;
    }
    return std::unexpected("unwritable");
}

void exclude_from_git(const fs::path& folder) {
    files::ChildSpec child_spec{"git", {"rev-parse", "--git-path", "info/exclude"}, files::process_environment(),
                          folder.native(), false, true, false};
    const auto answer = files::run_to_end(std::move(child_spec), std::chrono::seconds(10));
    if (!answer || answer->status != 0) return;
    const std::string first = files::trimmed(answer->stdout_bytes.substr(0, answer->stdout_bytes.find('\n')));
    if (first.empty()) return;
    const fs::path exclude = folder / first;  // an absolute answer stands alone
    std::string text;
    if (std::ifstream in(exclude, std::ios::binary); in) {
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (files::trimmed(line) == ".tolva/") return;
    std::error_code ec;
    fs::create_directories(exclude.parent_path(), ec);
    std::ofstream out(exclude, std::ios::binary | std::ios::app);
    if (!text.empty() && text.back() != '\n') out << '\n';
    out << ".tolva/\n";
}

}  // namespace server::drops
