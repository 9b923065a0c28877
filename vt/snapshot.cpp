/*
 * Turns a terminal into a replay, a stream of VT bytes that rebuilds its history, screen and
 * state. ReplayCapture::take() reads the terminal once and lays down pieces in the order they must
 * be written: history, screen start, screen rows, closing state, title and the scanner's
 * resumption bytes. Rows stay unformatted in the capture. ReplayWriter formats them later, a chunk
 * for each call of next(), and keeps its position between calls; it reads only the capture, not
 * the terminal.
 */
#include "vt/snapshot.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "vt/serializer.h"
#include "vt/utf8.h"

namespace vt {
namespace {

FormatterExtra every_extra() {
    FormatterExtra extra;
    extra.palette = extra.modes = extra.scrolling_region = extra.tabstops = extra.pwd = extra.keyboard = true;
    FormatterScreenExtra& screen = extra.screen;
    screen.cursor = screen.style = screen.hyperlink = screen.protection = screen.kitty_keyboard = screen.charsets =
        true;
    return extra;
}

// When the newest history row wraps into the first screen row, that row's first
// glyph, to write after the history: wrapping again, it puts the mark back on the
// row before the row goes into the history.
std::string rewrapping_glyph(const Terminal& terminal, std::uint32_t newest) {
    const std::uint16_t cols = terminal.cols();
    auto history_cell = [&](std::uint16_t x) { return terminal.cell({PointTag::HISTORY, x, newest}).value_or(Cell{}); };
    // The first screen row is the primary screen's only while it is shown.
    if (terminal.alternate_screen() || !terminal.mode(7).value_or(false) ||
        !terminal.wrapped({PointTag::HISTORY, 0, newest}).value_or(false))
        return {};
    Cell first = terminal.cell({PointTag::ACTIVE, 0, 0}).value_or(Cell{});
    if (first.text.empty()) return {};
    // The second half of a wide glyph has no text but width 0, and counts as written.
    auto written = [&](std::uint16_t x) {
        Cell cell = history_cell(x);
        return !cell.text.empty() || cell.width == 0;
    };
    // The replaying terminal wraps only from a row filled to its end. A wide glyph also wraps with
    // one column left: in 80 columns it does not fit in column 79, so a row written up to column
    // 78 is enough.
    if (!written(static_cast<std::uint16_t>(cols - 1)) &&
        !(first.width == 2 && cols >= 2 && written(static_cast<std::uint16_t>(cols - 2))))
        return {};
    std::string glyph;
    for (char32_t c : first.text) append_utf8(glyph, c);
    return glyph;
}

// C0, DEL and C1. In a title, a BEL or ESC would end the OSC string early and the rest would be
// taken as other input.
bool is_control(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }

}  // namespace

// Bytes as they are, and runs of rows written from a fresh pen back to a fresh pen, in
// order. Screen lines are copied as they are: turning them into rows is left to the writer.
class ReplayCapture {
public:
    using Rows = std::variant<Scrollback::Frozen, std::vector<ScreenLine>>;
    using Piece = std::variant<std::string, Rows>;

    static std::expected<std::shared_ptr<const ReplayCapture>, Result> take(const Terminal& terminal);

    std::vector<Piece> pieces;
    // What the rows' links are looked up in when they are written, so that the writer does not
    // need the terminal.
    std::shared_ptr<const LinkList> links;
    std::size_t cols = 0;
    bool unwrap = false;
};

std::expected<std::shared_ptr<const ReplayCapture>, Result> ReplayCapture::take(const Terminal& terminal) {
    const Terminal::State& state = *terminal.state_;
    auto capture = std::make_shared<ReplayCapture>();
    capture->links = state.links.shared();
    capture->cols = terminal.cols();
    capture->unwrap = terminal.mode(7).value_or(false);
    std::vector<Piece>& pieces = capture->pieces;
    std::string bytes;
    // Bytes gathered so far become a piece of their own before the rows, which keeps the order.
    // `bytes` is emptied in place because append_screen_start() goes on writing to the same string
    // after its callback.
    auto add_rows = [&](Rows rows) {
        if (!bytes.empty()) pieces.emplace_back(std::exchange(bytes, {}));
        pieces.emplace_back(std::move(rows));
    };

    const std::uint16_t rows = std::max<std::uint16_t>(terminal.rows(), 1);
    const std::size_t history = terminal.scrollback_rows();
    const auto last_col = static_cast<std::uint16_t>(std::max(terminal.cols() - 1, 0));
    // The newest row's index has to fit the 32 bits of a grid point.
    if (history >= 1 && history <= 4'294'967'295u) {
        add_rows(state.history.frozen());
        std::string glyph = rewrapping_glyph(terminal, static_cast<std::uint32_t>(history - 1));
        bytes += glyph;
        bytes += "\x1b[0m";
        // The glyph's row stays on the screen, to be cleared with it.
        for (std::uint16_t row = glyph.empty() ? 0 : 1; row < rows; ++row) bytes += "\r\n";
    }

    // The corners are looked up only to pass on an error; the rows themselves come from the state.
    if (auto start = terminal.grid_ref({PointTag::ACTIVE, 0, 0}); !start) return std::unexpected(start.error());
    if (auto end = terminal.grid_ref({PointTag::ACTIVE, last_col, static_cast<std::uint32_t>(rows - 1)}); !end)
        return std::unexpected(end.error());
    const FormatterExtra extra = every_extra();
    Emitted emitted;
    // The callback leaves the pen alone: the writer starts and ends each run of rows with a fresh
    // one, so `emitted` is still right for the bytes that follow.
    append_screen_start(state, extra, emitted, bytes, [&](Emitted&, std::string&) { add_rows(state.primary); });
    add_rows(state.lines());
    append_vt_end(state, extra, emitted, bytes);

    if (!terminal.title().empty()) {
        bytes += "\x1b]2;";
        for (char32_t c : decode_utf8_lossy(terminal.title()))
            if (!is_control(c)) append_utf8(bytes, c);
        bytes += '\x07';
    }
    bytes += state.scanner.resumption();
    if (!bytes.empty()) pieces.emplace_back(std::move(bytes));
    return capture;
}

std::expected<std::shared_ptr<const ReplayCapture>, Result> capture_replay(const Terminal& terminal) {
    return ReplayCapture::take(terminal);
}

// Frozen history adds nothing, as its blocks are shared and not copied for the capture. Screen
// lines are copies and count in full.
std::size_t held_bytes(const ReplayCapture& capture) {
    std::size_t bytes = 0;
    for (const auto& piece : capture.pieces) {
        if (const auto* text = std::get_if<std::string>(&piece))
            bytes += text->size();
        else if (const auto* lines = std::get_if<std::vector<ScreenLine>>(&std::get<ReplayCapture::Rows>(piece)))
            for (const auto& line : *lines) bytes += sizeof(ScreenLine) + line.stored().size_bytes();
    }
    return bytes;
}

// Where the writer stands: in which piece, and how far into it.
struct ReplayWriter::Place {
    std::size_t piece = 0;
    std::size_t offset = 0;  // bytes or rows of the piece already written
    Emitted emitted;
    std::optional<VtRows> rows;
    // Screen lines as rows, taken in turn: the previous one stays readable for the next.
    std::array<Row, 2> taken;
    std::size_t taken_count = 0;

    const Row& row(const ReplayCapture::Rows& rows, std::size_t index) {
        if (const auto* history = std::get_if<Scrollback::Frozen>(&rows)) return (*history)[index];
        Row& row = taken[taken_count++ % 2];
        row = row_from_line(std::get<std::vector<ScreenLine>>(rows)[index]);
        return row;
    }
};

ReplayWriter::ReplayWriter(std::shared_ptr<const ReplayCapture> capture)
    : capture_(std::move(capture)), place_(std::make_unique<Place>()) {}
// The moves and the destructor are defined here, where Place is complete, as its unique_ptr needs.
// A moved-from writer has no place or capture left, so done() and next() must not be called on it.
ReplayWriter::ReplayWriter(ReplayWriter&&) noexcept = default;
ReplayWriter& ReplayWriter::operator=(ReplayWriter&&) noexcept = default;
ReplayWriter::~ReplayWriter() = default;

bool ReplayWriter::done() const { return place_->piece >= capture_->pieces.size(); }

// `bytes` is a target, not a bound: literal bytes are cut to fit it, but a row is written whole
// and may pass it. A 250-byte literal asked for by 100 comes as 100, 100, and then 50 with the
// start of the next piece. A cut may fall inside an escape sequence, so chunks must be joined in
// order. Zero gives an empty string and no progress.
std::string ReplayWriter::next(std::size_t bytes) {
    std::string out;
    Place& place = *place_;
    const LinkList& links = *capture_->links;
    const std::size_t last_col = capture_->cols ? capture_->cols - 1 : 0;
    while (!done() && out.size() < bytes) {
        const ReplayCapture::Piece& piece = capture_->pieces[place.piece];
        std::size_t length = 0;
        if (const auto* literal = std::get_if<std::string>(&piece)) {
            length = literal->size();
            const std::size_t taken = std::min(length - place.offset, bytes - out.size());
            out.append(*literal, place.offset, taken);
            place.offset += taken;
        } else {
            const auto& rows = std::get<ReplayCapture::Rows>(piece);
            length = std::visit([](const auto& held) { return held.size(); }, rows);
            // One VtRows lasts for a whole run, across calls, so that a wrapped row still joins
            // the next when a chunk ends between them.
            if (!place.rows) place.rows.emplace(capture_->cols, capture_->unwrap);
            for (; place.offset < length && out.size() < bytes; ++place.offset)
                place.rows->add(links, place.row(rows, place.offset), 0, last_col, place.emitted, out);
            // The next piece counts on a fresh pen, and dropping VtRows keeps the last row here
            // from running into the first of another run. An empty run comes through here as well.
            if (place.offset == length) {
                place.emitted.reset(links, out);
                place.rows.reset();
            }
        }
        if (place.offset == length) {
            ++place.piece;
            place.offset = 0;
        }
    }
    return out;
}

}  // namespace vt
