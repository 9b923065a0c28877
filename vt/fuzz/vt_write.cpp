// Program output of any shape, cut anywhere, must never break the engine, and the
// snapshot of whatever it made must replay into a fresh terminal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vt/key_encoder.h"
#include "vt/paste.h"
#include "vt/snapshot.h"
#include "vt/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const auto cols = static_cast<std::uint16_t>(1 + data[0] % 100);
    const auto rows = static_cast<std::uint16_t>(1 + data[1] % 40);
    const auto new_rows = static_cast<std::uint16_t>(1 + data[3] % 40);
    std::size_t cut = data[2] * (size - 4) / 255;
    std::string_view bytes(reinterpret_cast<const char*>(data + 4), size - 4);

    auto terminal = std::move(*vt::Terminal::create(cols, rows));
    terminal->set_scrollback_max_bytes(20000);
    terminal->set_continuation_max_bytes(256);
    terminal->set_write_pty([](vt::Terminal&, void*, std::string_view) {});
    terminal->write(bytes.substr(0, cut));
    if (data[0] & 0x80) terminal->resize(static_cast<std::uint16_t>(1 + data[1] % 90), new_rows, 8, 16);
    terminal->write(bytes.substr(cut));

    vt::FormatterTerminalOptions plain;
    plain.trim = true;
    (void)terminal->format(plain);
    if (auto capture = vt::capture_replay(*terminal)) {
        auto fresh = std::move(*vt::Terminal::create(terminal->cols(), terminal->rows()));
        for (vt::ReplayWriter writer(std::move(*capture)); !writer.done();) fresh->write(writer.next(4096));
    }
    vt::KeyEncoder encoder;
    encoder.set_options_from_terminal(*terminal);
    (void)encoder.encode({vt::KeyAction::PRESS, vt::Key::ARROW_UP, 0, 0, "", 0});
    (void)vt::encode_paste(bytes, data[2] & 1);
    return 0;
}
