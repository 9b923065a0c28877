#pragma once

// The pieces of the VT serializer that the formatter and the replay snapshot share, so
// that a replay written piece by piece is byte for byte what the formatter writes.

#include <functional>
#include <string>

#include "vt/links.h"
#include "vt/row.h"
#include "vt/terminal_state.h"

namespace vt {

// What the serializer has set in the terminal it writes for.
struct Emitted {
    Style pen;
    std::uint32_t link = 0;
    bool protected_cell = false;

    void set(const LinkList& links, const CellAttributes& want, std::string& out);
    // Back to what a fresh terminal has.
    void reset(const LinkList& links, std::string& out);
};

// Rows written one after another: a row that wrapped runs into the next one where the
// replaying terminal wraps by itself, any other ends with a line break.
class VtRows {
public:
    VtRows(std::size_t cols, bool unwrap) : cols_(cols), unwrap_(unwrap) {}
    // Columns `from` to `to` of `row`, which stays readable until the next row is added.
    void add(const LinkList& links, const Row& row, std::size_t from, std::size_t to, Emitted& emitted,
             std::string& out);

private:
    std::size_t cols_;
    bool unwrap_;
    const Row* previous_ = nullptr;
};

// What comes before the rows of a whole screen written with `extra`: the primary screen
// behind the alternate one (written by `primary_rows`, which leaves the pen as a fresh
// terminal has it), the saved cursor and the clear.
void append_screen_start(const Terminal::State& state, const FormatterExtra& extra, Emitted& emitted, std::string& out,
                         const std::function<void(Emitted&, std::string&)>& primary_rows);
// What comes after the rows: the pen back to a fresh terminal's, then the extras.
void append_vt_end(const Terminal::State& state, const FormatterExtra& extra, Emitted& emitted, std::string& out);

}  // namespace vt
