#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "vt/terminal.h"

namespace vt {

// The snapshot of the terminal as it stands now: the bytes that rebuild it in a fresh one of
// the same size (history, which scrolls into the new terminal's history, the screen with its
// cursor, pen, modes and scroll region, the title, and the unfinished sequence, of a string
// only its introducer), to be written out later, piece by piece and on any thread, while the
// terminal goes on changing.
// The history is shared with the terminal, not copied, and the screen is kept as rows: taking
// one costs about as much as a copy of the screen, writing it out as much as the snapshot.
class ReplayCapture;
std::expected<std::shared_ptr<const ReplayCapture>, Result> capture_replay(const Terminal& terminal);

// What a capture holds of its own: its screen rows and bytes, not the history it shares
// with the terminal.
std::size_t held_bytes(const ReplayCapture& capture);

// Writes a capture out; its pieces, joined, are the snapshot.
class ReplayWriter {
public:
    explicit ReplayWriter(std::shared_ptr<const ReplayCapture> capture);
    ReplayWriter(ReplayWriter&&) noexcept;
    ReplayWriter& operator=(ReplayWriter&&) noexcept;
    ~ReplayWriter();

    bool done() const;
    // The next piece, about `bytes` long: rows are whole, so a long row may run over.
    std::string next(std::size_t bytes);

private:
    struct Place;
    std::shared_ptr<const ReplayCapture> capture_;
    std::unique_ptr<Place> place_;
};

}  // namespace vt
