/*
 * Fetches one image by reading its line again from the file, parsing it whole and counting through
 * the images in the order find_images gives. The file is opened anew on each call, so `at` and
 * `index` have to fit what it holds at that moment. Failures come back as short fixed words, and a
 * line that is not JSON counts as no line.
 */
#include "server/transcript/image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

#include "server/transcript/entry.h"
#include "server/transcript/lines.h"

namespace server::transcript {
namespace {

constexpr std::size_t buffer_bytes = 8192;

enum class LineRead { ok, no_line, unreadable };

// The line starting at `at`, kept up to the cap; no line without its line feed.
LineRead read_line_at(int fd, std::uint64_t at, std::size_t cap, std::string& line) {
    // A larger offset would not fit off_t, and the cast below would change its value.
    if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return LineRead::no_line;
    char buffer[buffer_bytes];
    std::uint64_t position = at;
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(position));
        if (got < 0) {
            if (errno == EINTR) continue;
            // An offset that pread rejects means there is no line there, not that the file cannot
            // be read.
            return errno == EINVAL ? LineRead::no_line : LineRead::unreadable;
        }
        if (got == 0) return LineRead::no_line;
        const std::string_view piece(buffer, static_cast<std::size_t>(got));
        const std::size_t feed = piece.find('\n');
        line.append(piece.substr(0, feed));
        // Checked before the line feed is acted on, so a line that ends in this very piece is held
        // to the cap too. The line can outgrow the cap by at most one buffer before it is refused.
        if (line.size() > cap) return LineRead::no_line;
        if (feed != std::string_view::npos) return LineRead::ok;
        position += static_cast<std::uint64_t>(got);
    }
}

}  // namespace

std::expected<Image, std::string> read_image(const std::string& path, std::uint64_t at, std::size_t index,
                                             const ImageLimits& limits) {
    auto file = File::open(path.c_str());
    if (!file) return std::unexpected("unreadable");
    std::string line;
    switch (read_line_at(file->fd(), at, limits.max_line_bytes, line)) {
    case LineRead::unreadable: return std::unexpected("unreadable");
    case LineRead::no_line: return std::unexpected("no-line");
    case LineRead::ok: break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return std::unexpected("no-line");
    const auto entry = parse_line(line);
    if (!entry) return std::unexpected("no-line");
    // These point into `entry`, which must stay alive until the image has been copied out.
    std::vector<const nlohmann::json*> sources;
    find_images(*entry, sources);
    if (sources.size() <= index) return std::unexpected("no-image");
    const nlohmann::json& source = *sources[index];
    const auto data = source.find("data");
    if (data == source.end() || !data->is_string()) return std::unexpected("no-image");
    // Measures the base64 text: 16777216 characters stand for about 12 MiB of image.
    if (data->get_ref<const std::string&>().size() > limits.max_image_bytes) return std::unexpected("too-large");
    const auto media = source.find("media_type");
    return Image{data->get<std::string>(),
                 media != source.end() && media->is_string() ? media->get<std::string>() : std::string("image/png")};
}

}  // namespace server::transcript
