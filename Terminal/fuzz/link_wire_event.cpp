// A daemon's event lines are a peer's input: any bytes, cut anywhere, must split into lines
// that decode to an event or to nothing, never a crash or a runaway allocation.

#include "TolvaCore/Daemon/LineSplitter.h"
#include "Terminal/Daemon/LinkWireEvent.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte says where the stream is cut, as reads would cut it.
    const std::size_t cut = size == 0 ? 0 : std::size_t(data[0]) % size;
    LineSplitter splitter;
    auto handle = [](std::string_view line) {
        if (const auto decoded = LinkWireEvent::decode(QByteArrayView(line.data(), qsizetype(line.size()))))
            (void)LinkWireEvent::translate(*decoded);
    };
    splitter.feed(bytes.substr(0, cut), handle);
    splitter.feed(bytes.substr(cut), handle);
    splitter.feed("\n", handle);
    return 0;
}
