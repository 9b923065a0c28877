// An update feed comes from the network: any bytes are refused or decode to items, and
// only a feed that verifies is read at all. The document parser is fuzzed on its own too,
// since a valid signature is out of a fuzzer's reach.

#include "Platform/SoftwareUpdate/Feed.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QByteArray key(32, '\x11');
    static const QUrl address(QStringLiteral("https://updates.example/feed.json"));
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (Platform::SoftwareUpdate::decodeFeed(bytes, key, address)) __builtin_trap();
    if (const auto items = Platform::SoftwareUpdate::parseFeedDocument(bytes, address))
        (void)Platform::SoftwareUpdate::newestUpdate(*items, QStringLiteral("1.2"), {QStringLiteral("beta")});
    return 0;
}
