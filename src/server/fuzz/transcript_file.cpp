// A transcript file of arbitrary bytes read in every way a chat reads one: none may crash,
// hang or throw.
#include "server/transcript/rows.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace server::transcript;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("transcript", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        for (const Format format : {Format::claude, Format::codex}) {
            std::optional<ClaudeState> state;
            (void)read_backlog(path, format, 500, state);
            ClaudeState older;
            (void)read_rows(path, format, size / 2, 3, format == Format::claude ? &older : nullptr);
            std::optional<ClaudeState> polled;
            const Cursor start{};
            (void)read_page(path, format, start, 500, polled);
        }
    }
    ::close(fd);
    return 0;
}
