/*
 * Runs a program's output through a scanner and libvterm, and keeps beside the library what it
 * does not hold for us: modes, charsets, tab stops, links, palette and keyboard flags.
 * Terminal::write feeds the scanner, State::classify decides whether a sequence goes to libvterm,
 * to State::handle or to both, and State::text writes to the library. libvterm answers through the
 * callback table, whose functions change the cells, pen and cursor look held in State. Replies
 * from both sides leave through State::answer. Several steps depend on order, since a call into
 * libvterm can run these callbacks before it returns.
 */
#include "vt/terminal.h"

#include <algorithm>
#include <charconv>

#include "vt/terminal_state.h"
#include "vt/utf8.h"

namespace vt {
namespace {

using State = Terminal::State;

// Keeps our copy of the cursor look and the current screen in step with libvterm, including
// changes the library makes by itself, as on a reset or a cursor restore.
int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto& state = *static_cast<State*>(user);
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        state.cursor_visible = value->boolean;
        // Mode 25 is the same fact as cursor_visible, so both change here; otherwise a mode query
        // after a cursor restore could contradict what is drawn.
        state.modes.set(25, false, value->boolean);
        break;
    case VTERM_PROP_CURSORBLINK: state.cursor_blink = value->boolean; break;
    case VTERM_PROP_CURSORSHAPE:
        state.cursor_shape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::UNDERLINE
                             : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::BAR
                                                                                : CursorShape::BLOCK;
        break;
    // Reached for modes 1047 and 1049, which libvterm handles, and for 47, where set_mode sets
    // this property itself.
    case VTERM_PROP_ALTSCREEN: state.switch_screen(value->boolean); break;
    default: break;
    }
    return 1;
}

State& of(void* user) { return *static_cast<State*>(user); }

int on_putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    of(user).put_glyph(*info, pos);
    return 1;
}

int on_movecursor(VTermPos pos, VTermPos, int, void* user) {
    of(user).cursor_moved(pos);
    return 1;
}

// Returning 1 tells libvterm that the scroll is done. With 0 it would fall back on moving and
// erasing rectangles through the next two callbacks.
int on_scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    of(user).scroll(rect, downward, rightward);
    return 1;
}

int on_moverect(VTermRect, VTermRect, void*) { return 0; }  // scrollrect does all moves

int on_erase(VTermRect rect, int selective, void* user) {
    of(user).erase(rect, selective != 0);
    return 1;
}

// libvterm asks for this when it resets its state, so the pen starts from default style and
// unprotected, without a separate step in create.
int on_initpen(void* user) {
    of(user).pen_style = Style{};
    of(user).pen_protected = false;
    return 1;
}

// Each attribute arrives alone and changes one field of the pen; the others keep their values.
// Underline and font are numbers, not flags, so their variants survive.
int on_setpenattr(VTermAttr attr, VTermValue* value, void* user) {
    Style& pen = of(user).pen_style;
    switch (attr) {
    case VTERM_ATTR_BOLD: pen.bold = value->boolean; break;
    case VTERM_ATTR_UNDERLINE: pen.underline = static_cast<std::uint8_t>(value->number); break;
    case VTERM_ATTR_ITALIC: pen.italic = value->boolean; break;
    case VTERM_ATTR_BLINK: pen.blink = value->boolean; break;
    case VTERM_ATTR_REVERSE: pen.reverse = value->boolean; break;
    case VTERM_ATTR_STRIKE: pen.strike = value->boolean; break;
    case VTERM_ATTR_FONT: pen.font = static_cast<std::uint8_t>(value->number); break;
    case VTERM_ATTR_FOREGROUND: pen.fg = color_from_vterm(value->color, true); break;
    case VTERM_ATTR_BACKGROUND: pen.bg = color_from_vterm(value->color, false); break;
    default: break;
    }
    return 1;
}

int on_bell(void*) { return 1; }

// `delta` is an output: resize_screen sets how far the cursor has to shift with the content, and
// libvterm adds it to its own cursor position afterwards.
int on_resize(int rows, int cols, VTermPos* delta, void* user) {
    of(user).resize_screen(rows, cols, *delta);
    return 1;
}

int on_setlineinfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }

// libvterm keeps the pointer to this table and does not copy it, so the table has to outlive the
// terminals; being a namespace constant, it does.
const VTermStateCallbacks STATE_CALLBACKS = {
    .putglyph = on_putglyph,
    .movecursor = on_movecursor,
    .scrollrect = on_scrollrect,
    .moverect = on_moverect,
    .erase = on_erase,
    .initpen = on_initpen,
    .setpenattr = on_setpenattr,
    .settermprop = on_settermprop,
    .bell = on_bell,
    .resize = on_resize,
    .setlineinfo = on_setlineinfo,
};

// Replies that libvterm composes itself, such as cursor position reports, take the same way out as
// the ones written here.
void on_output(const char* bytes, std::size_t length, void* user) {
    static_cast<State*>(user)->answer(std::string_view(bytes, length));
}

// The whole text has to be one number: an empty text, "12x", "+5" or a value too large for int
// gives nullopt, while "-5" gives -5. Callers check the range themselves.
std::optional<int> parse_int(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint8_t> palette_index(std::string_view text) {
    auto index = parse_int(text);
    // The range is checked before narrowing, as 256 would otherwise wrap round to entry 0.
    if (!index || *index < 0 || *index > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*index);
}

// Splits "a;b" at the first ';' (the second part empty when there is none).
std::pair<std::string_view, std::string_view> split(std::string_view text) {
    // Later separators stay in the second part: "8;;http" gives "8" and ";http". Callers peel off
    // one field at a time this way, and cannot tell "a" from "a;".
    auto at = text.find(';');
    if (at == std::string_view::npos) return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

// Bounds what a program can pile up with CSI > u; at the limit the oldest entry makes way for the
// new one.
constexpr std::size_t KITTY_STACK_LIMIT = 16;
// What the links of the two screens may hold in memory.
constexpr std::size_t SCREEN_LINK_BYTES = 4 * 1024 * 1024;
// Counts parameters, while the checks count separators, of which there is one less. So 15
// separators (16 parameters) still fit, and 16 separators are too many: hence the >= in both
// tests.
constexpr long MAX_CSI_ARGS = 16;

// Height comes before width in these reports: kind 8 for 24 rows of 80 columns gives ESC [ 8 ; 24
// ; 80 t.
std::string window_report(int kind, std::uint32_t height, std::uint32_t width) {
    return "\x1b[" + std::to_string(kind) + ";" + std::to_string(height) + ";" + std::to_string(width) + "t";
}

}  // namespace

// The pointer is null when create fails to get a libvterm instance. vstate needs no freeing of its
// own, since it belongs to vterm.
State::~State() {
    if (vterm) vterm_free(vterm);
}

// The size is asked of libvterm each time and not kept twice, so from vterm_set_size on, this
// gives the new width.
int State::cols() const {
    int rows = 0, cols = 0;
    vterm_get_size(vterm, &rows, &cols);
    return cols;
}

int State::rows() const {
    int rows = 0, cols = 0;
    vterm_get_size(vterm, &rows, &cols);
    return rows;
}

VTermPos State::cursor_position() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vstate, &pos);
    return pos;
}

Style State::pen() const { return pen_style; }

// Writes bytes to libvterm. It carries more than printable text: the SGRs built by write_long_csi
// and the glyphs of a repeat come through here too.
void State::text(std::string_view bytes) {
    if (bytes.empty()) return;
    if (glyph_end.valid && glyph_end.rewrap) {
        // The flag serves for one write only. Cleared before the test, it is gone even when the
        // bytes open with a control byte and no line feed is sent.
        glyph_end.rewrap = false;
        const auto first = static_cast<unsigned char>(bytes.front());
        if (first >= 0x20 && first != 0x7f) {
            // What libvterm's wrap does: a line feed to column 0, the row left marked as wrapping.
            vterm_input_write(vterm, "\r\n", 2);
            // The cursor is read after the line feed, because that may have scrolled. From the
            // last of 24 rows, the cursor stays on row 23 and the full row is now row 22, which is
            // the one recorded as filled to its last column.
            glyph_end = {cursor_position().row - 1, cols(), true};
        }
    }
    if (cols() == 1) {
        // libvterm 0.1.4 crashes on a wide character in a terminal one column wide:
        // there, everything from the first wide range on is shown as U+FFFD.
        std::string narrow;
        // Escape sequences come through this unchanged, since their bytes are ASCII and lie far
        // below the limit. Bytes that are not valid UTF-8 are replaced by the decoder.
        for (char32_t c : decode_utf8_lossy(bytes)) append_utf8(narrow, c >= 0x1100 ? U'\uFFFD' : c);
        vterm_input_write(vterm, narrow.data(), narrow.size());
        return;
    }
    vterm_input_write(vterm, bytes.data(), bytes.size());
}

// Without a write_pty callback replies are dropped, so callers need not check whether anyone
// listens.
void State::answer(std::string_view bytes) {
    if (write_pty && !bytes.empty()) write_pty(owner, userdata, bytes);
}

void State::report_color_scheme() { answer(dark ? "\x1b[?997;1n" : "\x1b[?997;2n"); }

// Sets default stops, one in eight columns, from column `from` on. Columns before it keep the
// stops the program set, and those past the current width are cut off. libvterm must already have
// its new size, as the width comes from cols().
void State::reset_tabstops(int from) {
    tabstops.resize(static_cast<std::size_t>(cols()));
    for (std::size_t col = static_cast<std::size_t>(from); col < tabstops.size(); ++col) tabstops[col] = col % 8 == 0;
}

// As in tmux, a new height ends the scroll region. libvterm would keep the region's top
// past a bottom the resize cut off, and then scroll by a negative count; so it is told
// of the whole screen too, with the cursor left in place.
void State::reset_scroll_region() {
    region_top = region_bottom = 0;
    engine_region = false;
    // The position has to be read first, because CSI r moves the cursor home. The CSI H after it
    // brings the cursor back, counting from 1: row 4, column 9 becomes "5;10".
    const VTermPos pos = cursor_position();
    const std::string whole = "\x1b[r\x1b[" + std::to_string(pos.row + 1) + ";" + std::to_string(pos.col + 1) + "H";
    // Written straight to libvterm, past the scanner, so handle_csi does not see this CSI r. That
    // is why our own region fields are cleared by hand above.
    vterm_input_write(vterm, whole.data(), whole.size());
}

// Records what libvterm saves at the same moment, together with the charsets and protection that
// only we track. It reads the live cursor and pen, so it must run before anything moves them.
void State::save_cursor() {
    saved.valid = true;
    saved.pos = cursor_position();
    saved.pen = pen_style;
    saved.visible = cursor_visible;
    saved.blink = cursor_blink;
    saved.shape = cursor_shape;
    saved.charsets = charsets;
    saved.protection = protection;
}

// libvterm restores its own part (position, pen, cursor look).
void State::restore_cursor() {
    charsets = saved.charsets;
    protection = saved.protection;
}

// Resets our side of ESC c; classify passes the sequence to libvterm too, which resets its own.
// Title, working directory and scrollback are not touched here.
void State::hard_reset() {
    // The palette returns to its defaults below, which can change the colour of cells whose
    // content stays the same.
    damaged_all = true;
    modes.reset();
    keypad_application = false;
    charsets = Charsets{};
    protection = false;
    saved = SavedCursor{};
    region_top = region_bottom = 0;
    kitty_flags = 0;
    kitty_stack.clear();
    link = 0;
    palette.reset_all();
    reset_tabstops(0);
}

// Decides who gets a complete sequence: Pass is for libvterm, Handle for State::handle,
// HandleAndPass for both. A sequence marked Handle for which handle has no action is thereby
// dropped, and that is how input the library cannot bear is kept from it.
Scanner::Disposition State::classify(const Sequence& sequence) {
    using D = Scanner::Disposition;
    switch (sequence.kind) {
    case SequenceKind::Control:
        // C1 controls in UTF-8 are dropped: libvterm 0.1.4 crashes on some of them
        // in insert mode.
        return sequence.bytes[0] == 0x0e || sequence.bytes[0] == 0x0f ? D::HandleAndPass : D::Handle;
    // libvterm sees no OSC at all: titles, links, colours and the clipboard are dealt with in
    // handle_osc.
    case SequenceKind::Osc:
    case SequenceKind::IgnoredString: return D::Handle;
    case SequenceKind::Dcs:
        // A DCS cut short by another sequence means nothing, and libvterm 0.1.4, left
        // inside the string, then overruns its buffer.
        return sequence.bytes.ends_with("\x1b\\") ? D::Pass : D::Handle;
    case SequenceKind::Escape: {
        std::string_view bytes = sequence.bytes;
        if (bytes.size() == 2) {
            // These finals change state kept on both sides: reset, tab stop, keypad mode, and
            // cursor save and restore. Handling them on one side alone would let the two drift
            // apart.
            char final = bytes[1];
            return final == 'c' || final == 'H' || final == '=' || final == '>' || final == '7' || final == '8'
                       ? D::HandleAndPass
                       : D::Pass;
        }
        // libvterm 0.1.4 takes ESC, intermediates and '[' for the start of a CSI, which
        // can then overrun its argument array; and it ends a string that is not there
        // on a stray ST, overrunning its buffer. Such sequences mean nothing: drop them.
        if (bytes.back() == '[' || bytes.back() == '\\') return D::Handle;
        // Only the G0 and G1 designations are tracked here; other escapes with an intermediate are
        // left to libvterm.
        return bytes.size() == 3 && (bytes[1] == '(' || bytes[1] == ')') ? D::HandleAndPass : D::Pass;
    }
    case SequenceKind::Csi: break;
    }
    std::string_view bytes = sequence.bytes;
    // libvterm 0.1.4 writes past its argument array on more than 16 parameters.
    if (std::count_if(bytes.begin(), bytes.end(), [](char c) { return c == ';' || c == ':'; }) >= MAX_CSI_ARGS)
        return D::Handle;
    // Modes, scroll region and tab stops are kept by libvterm and by us, so the first four finals
    // go to both.
    switch (bytes.back()) {
    case 'h':
    case 'l':
    case 'r':
    case 'g': return D::HandleAndPass;
    // bytes[2] is the first byte after ESC [. A private marker there, one of < = > ?, makes it
    // something other than a repeat, which is left to libvterm.
    case 'b':
        // REP: libvterm 0.1.4 loops for ever when nothing was written before it.
        return bytes.size() >= 3 && (bytes[2] < 0x3c || bytes[2] > 0x3f) ? D::Handle : D::Pass;
    case 'n': return bytes == "\x1b[?996n" ? D::Handle : D::Pass;
    case 'p':
        // '$' marks a mode query, answered here from our own mode table; '!' marks a soft reset,
        // which both sides have to carry out.
        if (bytes.size() >= 2 && bytes[bytes.size() - 2] == '$') return D::Handle;
        return bytes.size() >= 2 && bytes[bytes.size() - 2] == '!' ? D::HandleAndPass : D::Pass;
    // With '"' this sets character protection, tracked on both sides. Other forms, such as the
    // cursor shape with a space before the q, go to libvterm alone and come back through
    // on_settermprop.
    case 'q': return bytes.size() >= 2 && bytes[bytes.size() - 2] == '"' ? D::HandleAndPass : D::Pass;
    case 's':
    case 'u': {
        // Without left and right margins, CSI s and CSI u save and restore the cursor, as in
        // xterm; libvterm 0.1.4 ignores them. CSI u with a leader is the keyboard protocol's.
        CsiParts csi = parse_csi(bytes);
        if (csi.intermediate != 0) return D::Pass;
        if (csi.leader != 0) return csi.final == 'u' ? D::Handle : D::Pass;
        // With mode 69 on, CSI s sets the left and right margins and is libvterm's business. CSI u
        // restores the cursor either way.
        return csi.final == 'u' || !modes.get(69, false).value_or(false) ? D::Handle : D::Pass;
    }
    case 't': {
        CsiParts csi = parse_csi(bytes);
        // The three size queries are answered here, because the pixel sizes are known only to this
        // side. A missing parameter counts as 0 and is passed on.
        int op = csi.param(0, 0);
        return csi.leader == 0 && (op == 14 || op == 16 || op == 18) ? D::Handle : D::Pass;
    }
    default: return D::Pass;
    }
}

void State::handle(const Sequence& sequence) {
    switch (sequence.kind) {
    case SequenceKind::Control:
        if (sequence.bytes[0] == 0x0e || sequence.bytes[0] == 0x0f) charsets.shifted = sequence.bytes[0] == 0x0e;
        break;
    case SequenceKind::Escape: handle_escape(sequence.bytes); break;
    case SequenceKind::Csi:
        // classify marks such a sequence Handle whatever its final byte, so it has to be caught
        // before handle_csi takes it for a normal one.
        if (std::count_if(sequence.bytes.begin(), sequence.bytes.end(), [](char c) { return c == ';' || c == ':'; }) >=
            MAX_CSI_ARGS) {
            write_long_csi(sequence.bytes);
            break;
        }
        handle_csi(parse_csi(sequence.bytes));
        break;
    case SequenceKind::Osc:
        // An answer ends as the question did.
        handle_osc(sequence.body, sequence.bytes.ends_with('\x07') ? "\x07" : "\x1b\\");
        break;
    case SequenceKind::Dcs:
    case SequenceKind::IgnoredString: break;
    }
}

// A CSI with more parameters than libvterm holds. An SGR is split into several
// (keeping each extended colour whole); anything else that long is dropped.
void State::write_long_csi(std::string_view bytes) {
    // Cuts off ESC, '[' and the final byte. A private marker or an intermediate left in the rest
    // fails the character test below, so only a plain SGR goes on.
    std::string_view params = bytes.substr(2, bytes.size() - 3);
    if (bytes.back() != 'm' || params.find_first_not_of("0123456789;:") != std::string_view::npos) return;
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        std::size_t end = params.find(';', at);
        fields.push_back(params.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    // Parts joined by colons count as parameters too: "38:2::1:2:3" is one field but costs 6.
    auto args = [](std::string_view field) { return 1 + std::count(field.begin(), field.end(), ':'); };
    std::string sgr;
    long used = 0;
    for (std::size_t i = 0; i < fields.size();) {
        // An extended colour in semicolon form spans several fields that must stay in one
        // sequence: "38;5;9" takes 3 and "38;2;1;2;3" takes 5. Split between two SGRs, the loose
        // numbers would be read as attributes of their own, 5 as blinking.
        std::size_t group = 1;
        if ((fields[i] == "38" || fields[i] == "48" || fields[i] == "58") && i + 1 < fields.size())
            group = fields[i + 1] == "5" ? 3 : fields[i + 1] == "2" ? 5 : 1;
        // The input may end in the middle of a colour; the group then takes just the fields that
        // are there.
        group = std::min(group, fields.size() - i);
        long cost = 0;
        for (std::size_t k = i; k < i + group; ++k) cost += args(fields[k]);
        // A single group over the limit fits into no sequence, so it is skipped and the rest is
        // kept.
        if (cost > MAX_CSI_ARGS) {
            i += group;
            continue;
        }
        // Sends what is gathered before the group that would overflow. After 14 plain attributes,
        // "38;5;9" would make 17, so the 14 go out first and the colour opens the next sequence.
        // Attributes add up in the pen, so the split does not change the result.
        if (used + cost > MAX_CSI_ARGS) {
            text("\x1b[" + sgr + "m");
            sgr.clear();
            used = 0;
        }
        for (std::size_t k = i; k < i + group; ++k) {
            if (!sgr.empty()) sgr += ';';
            sgr += fields[k];
        }
        used += cost;
        i += group;
    }
    if (!sgr.empty()) text("\x1b[" + sgr + "m");
}

void State::handle_escape(std::string_view bytes) {
    // Sequences that classify kept from libvterm still arrive here. Without this, ESC ( [ would be
    // taken for a charset named '['.
    if (bytes.back() == '\\' || (bytes.size() > 2 && bytes.back() == '[')) return;
    if (bytes.size() == 3) {
        (bytes[1] == '(' ? charsets.g0 : charsets.g1) = bytes[2];
        return;
    }
    switch (bytes[1]) {
    case 'c': hard_reset(); break;
    case 'H':
        if (int col = cursor_position().col; col >= 0 && col < static_cast<int>(tabstops.size()))
            tabstops[static_cast<std::size_t>(col)] = true;
        break;
    case '=':
    case '>':
        // The flag and mode 66 are one setting reached in two ways: set_mode updates the flag when
        // mode 66 changes, and this updates the mode.
        keypad_application = bytes[1] == '=';
        modes.set(66, false, keypad_application);
        break;
    case '7': save_cursor(); break;
    case '8': restore_cursor(); break;
    }
}

// DECSC or DECRC, for us and then for libvterm.
void State::cursor_escape(char final) {
    // The array has no terminating zero, so the length is given in both calls.
    const char sequence[] = {'\x1b', final};
    handle_escape(std::string_view(sequence, 2));
    vterm_input_write(vterm, sequence, 2);
}

int State::cells_left() const {
    const VTermPos pos = cursor_position();
    // After a glyph in the last column, the cursor still stands on that row although the next
    // glyph will wrap. On 24 rows of 80, a pending wrap on row 5 counts from row 6, column 0: 18 *
    // 80 = 1440 cells. With no wrap pending, row 23, column 70 leaves 10.
    const bool pending_wrap = glyph_end.valid && glyph_end.row == pos.row && glyph_end.col >= cols();
    const int row = pending_wrap ? pos.row + 1 : pos.row, col = pending_wrap ? 0 : pos.col;
    return std::max(0, (rows() - row) * cols() - col);
}

// A repeat writes no further than the screen's end (at least one glyph, as any write of one
// would), so that a few bytes cannot stand for more than a screen of glyphs.
void State::repeat_glyph(int asked) {
    // With 10 cells left and a glyph two cells wide, a request for 100000 becomes 5. The inner max
    // keeps the upper bound at 1 or more, which clamp needs, and 0 or less is raised to 1.
    // last_glyph_width must not be 0.
    const int count = std::clamp(asked, 1, std::max(1, cells_left() / last_glyph_width));
    std::string glyph;
    // last_glyph holds a base character and its marks, with zeros in the unused places, so a
    // repeated glyph keeps its accents.
    for (char32_t c : last_glyph)
        if (c != 0) append_utf8(glyph, c);
    std::string repeated_glyphs;
    repeated_glyphs.reserve(glyph.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) repeated_glyphs += glyph;
    // Terminal::write reports this count to its caller, next to the number of input bytes it took.
    repeated += repeated_glyphs.size();
    text(repeated_glyphs);
}

// Applies our side of CSI h and CSI l. One sequence may set several modes, as in "?25;1049h", and
// they are taken in order. A leader other than '?' belongs to another protocol and changes
// nothing.
void State::set_mode(const CsiParts& csi, bool value) {
    if (csi.leader != 0 && csi.leader != '?') return;
    bool ansi = csi.leader == 0;
    for (int i = 0; i < csi.count; ++i) {
        // A negative entry holds no mode number.
        if (csi.params[i] < 0) continue;
        auto number = static_cast<std::uint16_t>(csi.params[i]);
        if (!ansi) {
            if (number == 66) keypad_application = value;
            // Entering with 1049 saves the cursor and leaving restores it. The same charsets and
            // protection therefore hold again once a full-screen program has gone.
            if (number == 1049 && value)
                save_cursor();
            else if (number == 1049)
                restore_cursor();
            // libvterm switches (and clears the alternate screen on entering) for
            // 1047 and 1049 but knows nothing of 47.
            if (number == 47) {
                // Setting the property makes libvterm call on_settermprop, which switches our
                // screen as well. The two stay together without calling switch_screen here.
                VTermValue switched{};
                switched.boolean = value;
                vterm_state_set_termprop(vstate, VTERM_PROP_ALTSCREEN, &switched);
            }
        }
        modes.set(number, ansi, value);
    }
}

// Gets the sequences classify marked Handle or HandleAndPass, parsed. Several cases rely on that
// choice and do not test again, so a new entry in classify needs a look at the case with the same
// final byte here.
void State::handle_csi(const CsiParts& csi) {
    switch (csi.final) {
    case 'h':
    case 'l': set_mode(csi, csi.final == 'h'); break;
    case 'r':
        if (csi.leader == 0 && csi.intermediate == 0) {
            // Turns the 1-based, inclusive rows into a 0-based top and an exclusive bottom: on 24
            // rows, "5;20" gives 4 and 20. Missing or zero values stand for the screen's edges, so
            // a bare CSI r gives 0 and 24, the whole screen.
            int top = std::max(csi.param(0, 1), 1) - 1;
            int bottom = csi.param(1, 0) <= 0 ? rows() : std::min(csi.param(1, 0), rows());
            bool whole = top == 0 && bottom == rows();
            // Set before the size test on purpose of order: a one-row request such as "5;5" leaves
            // our region fields as they were, but still counts as a region that a later change of
            // height has to end.
            engine_region = !whole;
            if (bottom - top < 2) break;
            // A region over the whole screen is stored as 0 and 0, the same as none.
            region_top = whole ? 0 : top;
            region_bottom = whole ? 0 : bottom;
        }
        break;
    case 'g':
        if (csi.param(0, 0) == 3) {
            std::fill(tabstops.begin(), tabstops.end(), false);
        } else if (csi.param(0, 0) == 0) {
            if (int col = cursor_position().col; col >= 0 && col < static_cast<int>(tabstops.size()))
                tabstops[static_cast<std::size_t>(col)] = false;
        }
        break;
    case 'p':
        if (csi.intermediate == '!') {
            modes.soft_reset();
            keypad_application = false;
            region_top = region_bottom = 0;
            charsets = Charsets{};
            protection = false;
        } else if (csi.intermediate == '$' && (csi.leader == 0 || csi.leader == '?')) {
            int number = csi.param(0, 0);
            bool ansi = csi.leader == 0;
            // The range test comes before the cast, so that 65537 is not answered as mode 1. The
            // reply says 0 for an unknown mode, 1 for set and 2 for reset: with the cursor
            // visible, "?25$p" gets "?25;1$y".
            auto value =
                number >= 0 && number <= 0xffff ? modes.get(static_cast<std::uint16_t>(number), ansi) : std::nullopt;
            int report = !value ? 0 : *value ? 1 : 2;
            answer("\x1b[" + std::string(ansi ? "" : "?") + std::to_string(number) + ";" + std::to_string(report) +
                   "$y");
        }
        break;
    // Only 1 turns protection on; 0, 2 and other values turn it off.
    case 'q': protection = csi.param(0, 0) == 1; break;
    case 'n':
        report_color_scheme();  // only "? 996" is ours
        break;
    case 'b':
        // last_glyph[0] is 0 until something has been written, and then there is nothing to
        // repeat.
        if (csi.intermediate == 0 && last_glyph[0] != 0) repeat_glyph(csi.param(0, 1));
        break;
    case 's': cursor_escape('7'); break;
    case 'u':
        switch (csi.leader) {
        case 0: cursor_escape('8'); break;
        case '?': answer("\x1b[?" + std::to_string(kitty_flags) + "u"); break;
        case '>':
            // Pushing saves the current flags and then sets the new ones: from flags 1, "> 5 u"
            // leaves 1 on the stack and 5 in force, and "< u" brings 1 back. The mask keeps the
            // five flag bits.
            if (kitty_stack.size() == KITTY_STACK_LIMIT) kitty_stack.erase(kitty_stack.begin());
            kitty_stack.push_back(kitty_flags);
            kitty_flags = static_cast<std::uint8_t>(csi.param(0, 0) & 0x1f);
            break;
        case '<':
            for (int n = std::max(csi.param(0, 1), 1); n > 0; --n) {
                // Popping past the bottom clears the flags and ends the loop, so a huge count
                // costs no more than the stack's depth.
                if (kitty_stack.empty()) {
                    kitty_flags = 0;
                    break;
                }
                kitty_flags = kitty_stack.back();
                kitty_stack.pop_back();
            }
            break;
        case '=': {
            auto flags = static_cast<std::uint8_t>(csi.param(0, 0) & 0x1f);
            // 1 replaces the flags, 2 adds to them and 3 removes: with flags 5, "= 4;3 u" leaves
            // 1. Other values change nothing.
            switch (csi.param(1, 1)) {
            case 1: kitty_flags = flags; break;
            case 2: kitty_flags |= flags; break;
            case 3: kitty_flags &= static_cast<std::uint8_t>(~flags); break;
            }
            break;
        }
        }
        break;
    case 't':
        switch (csi.param(0, 0)) {
        case 14:
            // The cell size comes from resize; until both sides of it are non-zero, a pixel query
            // goes unanswered rather than getting a size of 0. With cells of 8 by 16, a grid of 80
            // by 24 is reported as 384 high and 640 wide.
            if (cell_width_px && cell_height_px)
                answer(window_report(4, rows() * cell_height_px, cols() * cell_width_px));
            break;
        case 16:
            if (cell_width_px && cell_height_px) answer(window_report(6, cell_height_px, cell_width_px));
            break;
        case 18:
            answer(window_report(8, static_cast<std::uint32_t>(rows()), static_cast<std::uint32_t>(cols())));
            break;
        }
        break;
    }
}

// "index;spec" pairs: a spec sets the colour, "?" asks for it.
void State::set_palette(std::string_view pairs, std::string_view terminator) {
    while (!pairs.empty()) {
        auto [index_text, after_index] = split(pairs);
        auto [spec, after_spec] = split(after_index);
        // Moves on before the index is checked, so that skipping a bad pair cannot loop on it for
        // ever.
        pairs = after_spec;
        auto index = palette_index(index_text);
        if (!index) continue;
        if (spec == "?") {
            // A reply covers one entry, even when the request asked for several. A spec that is
            // neither "?" nor a colour leaves its entry alone.
            answer("\x1b]4;" + std::to_string(*index) + ";" + color_spec(palette.get(*index)) +
                   std::string(terminator));
        } else if (auto color = parse_color_spec(spec)) {
            palette.set(*index, *color);
            damaged_all = true;
        }
    }
}

// Indexes separated by ';', none meaning all.
void State::reset_palette(std::string_view indexes) {
    damaged_all = true;
    if (indexes.empty()) {
        palette.reset_all();
        return;
    }
    while (!indexes.empty()) {
        auto [index_text, more] = split(indexes);
        // An index that is not a number from 0 to 255 is skipped; the ones after it still count.
        if (auto index = palette_index(index_text)) palette.reset(*index);
        indexes = more;
    }
}

void State::handle_osc(std::string_view body, std::string_view terminator) {
    // The command is compared as text and not as a number, so "04" is not taken for "4". Unknown
    // commands are ignored.
    auto [command, rest] = split(body);
    if (command == "4") {
        set_palette(rest, terminator);
    } else if (command == "104") {
        reset_palette(rest);
    } else if (command == "0" || command == "2") {
        // Titles and working directories over their caps are shortened, while links and clipboard
        // data over theirs are refused, since part of those would mean something else.
        title.assign(utf8_prefix(rest, Terminal::MAX_TITLE_BYTES));
    } else if (command == "7") {
        pwd.assign(utf8_prefix(rest, Terminal::MAX_PWD_BYTES));
    } else if (command == "8") {
        // Only the first ';' separates the two, so a URI may contain more of them. An empty URI
        // closes the open link, which open_link takes care of.
        auto [params, uri] = split(rest);
        std::string_view id;
        // params are key=value pairs separated by ':'; only id matters.
        while (!params.empty()) {
            auto colon = params.find(':');
            std::string_view pair = params.substr(0, colon);
            if (pair.starts_with("id=")) id = pair.substr(3);
            params = colon == std::string_view::npos ? std::string_view{} : params.substr(colon + 1);
        }
        open_link(id, uri);
    } else if (command == "9") {
        auto [kind, values] = split(rest);
        // Other uses of OSC 9 are ignored; 4 is the progress report.
        if (kind != "4") return;
        auto [state_text, progress_text] = split(values);
        // An empty state counts as 0, but one that is no number drops the report. The range is
        // checked before the cast to the enum.
        auto state_value = state_text.empty() ? std::optional<int>(0) : parse_int(state_text);
        if (!state_value || *state_value < 0 || *state_value > 4) return;
        ProgressReport report;
        report.state = static_cast<ProgressReport::State>(*state_value);
        // Percentages are clamped, so 150 is reported as 100. Without a readable number, the
        // progress field stays as ProgressReport sets it up.
        if (auto progress = parse_int(split(progress_text).first))
            report.progress = static_cast<std::uint8_t>(std::clamp(*progress, 0, 100));
        if (progress_report) progress_report(owner, userdata, report);
    } else if (command == "52") {
        auto [selection, data] = split(rest);
        // "?" asks for the clipboard. The request goes to the callback, and no reply is written
        // here.
        if (data == "?") {
            if (clipboard_read) clipboard_read(owner, userdata, selection);
            return;
        }
        if (!clipboard_write || data.size() > Terminal::MAX_CLIPBOARD_BYTES) return;
        clipboard_write(owner, userdata, ClipboardWrite{selection, data});
    } else if (command == "22") {
        if (pointer_shape && !rest.empty()) pointer_shape(owner, userdata, rest);
    } else if (command == "133") {
        auto [mark, options] = split(rest);
        SemanticPrompt prompt;
        if (mark == "A") {
            prompt.kind = SemanticPrompt::Kind::PROMPT_START;
        } else if (mark == "B") {
            prompt.kind = SemanticPrompt::Kind::COMMAND_START;
        } else if (mark == "C") {
            prompt.kind = SemanticPrompt::Kind::COMMAND_EXECUTED;
        } else if (mark == "D") {
            prompt.kind = SemanticPrompt::Kind::COMMAND_FINISHED;
            auto [status, more] = split(options);
            // The exit code is optional: "D;0;aid=1" gives code 0 and options "aid=1", whereas in
            // "D;aid=1" the first field is no number and the options stay whole.
            if ((prompt.exit_code = parse_int(status))) options = more;
        } else {
            return;
        }
        prompt.options = options;
        if (semantic_prompt) semantic_prompt(owner, userdata, prompt);
    }
}

void State::open_link(std::string_view id, std::string_view uri) {
    // A link past the caps is dropped: its text is written without it.
    if (uri.empty() || uri.size() > MAX_LINK_URI_BYTES || id.size() > MAX_LINK_ID_BYTES) {
        link = 0;
        return;
    }
    // The screens' links get a budget of their own beside what the history charges for its
    // rows' links. Past it a sweep drops the links no cell uses any more, and while that makes
    // no room the text is written without its link.
    const std::size_t room = SCREEN_LINK_BYTES + history.link_bytes();
    // An id of 0 stands for no link, which is also what intern gives when the room is used up.
    link = links.intern(id, uri, room);
    if (link == 0 && links.may_sweep_for_room()) {
        sweep_links();
        link = links.intern(id, uri, room);
    } else if (links.wants_sweep()) {
        // The link found a place, but the table asks for a sweep. Doing it now is possible because
        // sweep_links also renumbers the link just opened.
        sweep_links();
    }
}

// Drops the links no cell refers to any more, renumbering the rest.
void State::sweep_links() {
    std::vector<bool> used(links.size(), false);
    // The open link may not be in a cell yet, but the text to come will use it.
    used[link] = true;
    // Both screens count, as the hidden one comes back with its links. Whatever holds link ids
    // must appear in the marking and in the renumbering: left out of the first it would lose its
    // link, left out of the second it would point at another.
    for (const auto* screen : {&primary, &alternate})
        for (const ScreenLine& line : *screen)
            for (const ScreenCell& cell : line.stored()) used[cell.attributes.link] = true;
    for (std::size_t i = 0; i < history.size(); ++i)
        for (const CellAttributes& attributes : history[i].attributes) used[attributes.link] = true;
    const std::vector<std::uint32_t> renumbered = links.sweep(used);
    link = renumbered[link];
    for (auto* screen : {&primary, &alternate})
        for (ScreenLine& line : *screen)
            for (ScreenCell& cell : line.stored()) cell.attributes.link = renumbered[cell.attributes.link];
    // History rows keep their attributes in a table shared by their cells, so the tables are
    // rewritten and the cells stay as they are.
    for (std::size_t i = 0; i < history.size(); ++i)
        for (CellAttributes& attributes : history.at(i).attributes) attributes.link = renumbered[attributes.link];
}

Terminal::Terminal() : state_(std::make_unique<State>(*this)) {}
// Defined here and not in the header because the unique_ptr needs the full State to delete it.
Terminal::~Terminal() = default;

// Limits each side first and then the area, at the cost of rows: the width is kept, and the
// division rounds down so that the product stays within MAX_CELLS. The product is taken in 32
// bits, since two 16-bit values can overflow an int. A zero passes through for the callers to
// refuse.
GridSize bounded_size(std::uint16_t cols, std::uint16_t rows) {
    GridSize size{std::min(cols, MAX_COLS), std::min(rows, MAX_ROWS)};
    if (size.cols != 0 && std::uint32_t{size.cols} * size.rows > MAX_CELLS)
        size.rows = static_cast<std::uint16_t>(MAX_CELLS / size.cols);
    return size;
}

std::expected<std::unique_ptr<Terminal>, Result> Terminal::create(std::uint16_t asked_cols, std::uint16_t asked_rows) {
    const auto [cols, rows] = bounded_size(asked_cols, asked_rows);
    if (cols == 0 || rows == 0) return std::unexpected(Result::INVALID_VALUE);
    std::unique_ptr<Terminal> terminal(new Terminal());
    State& state = *terminal->state_;
    state.vterm = vterm_new(rows, cols);
    // Returning here destroys the half-built terminal, whose State copes with a null vterm.
    if (!state.vterm) return std::unexpected(Result::OUT_OF_MEMORY);
    vterm_set_utf8(state.vterm, 1);
    vterm_output_set_callback(state.vterm, on_output, &state);
    // The rows and callbacks have to be in place before the reset below, which already calls back
    // to erase cells, move the cursor and set up the pen.
    state.primary.assign(rows, ScreenLine(cols));
    state.vstate = vterm_obtain_state(state.vterm);
    vterm_state_set_callbacks(state.vstate, &STATE_CALLBACKS, &state);
    vterm_state_reset(state.vstate, 1);
    // The reset has just reported the default cursor look through on_settermprop, so these are
    // libvterm's own defaults and not values fixed here.
    state.initial_blink = state.cursor_blink;
    state.initial_shape = state.cursor_shape;
    state.reset_tabstops(0);
    state.history.set_limit(DEFAULT_SCROLLBACK_MAX_BYTES);
    state.history.count_links_of(state.links);
    state.scanner.set_limit(DEFAULT_CONTINUATION_MAX_BYTES);
    return terminal;
}

void Terminal::set_userdata(void* userdata) { state_->userdata = userdata; }
void Terminal::set_progress_report(ProgressReportFn callback) { state_->progress_report = callback; }
void Terminal::set_semantic_prompt(SemanticPromptFn callback) { state_->semantic_prompt = callback; }
void Terminal::set_clipboard_write(ClipboardWriteFn callback) { state_->clipboard_write = callback; }
void Terminal::set_write_pty(WritePtyFn callback) { state_->write_pty = callback; }
void Terminal::set_pointer_shape(PointerShapeFn callback) { state_->pointer_shape = callback; }
void Terminal::set_clipboard_read(ClipboardReadFn callback) { state_->clipboard_read = callback; }

// A program hears of the change by itself only if it has turned on mode 2031; others can ask with
// CSI ? 996 n.
void Terminal::set_color_scheme(bool dark) {
    if (dark == state_->dark) return;
    state_->dark = dark;
    if (state_->modes.get(2031, false).value_or(false)) state_->report_color_scheme();
}
void Terminal::set_scrollback_max_bytes(std::size_t bytes) { state_->history.set_limit(bytes); }
void Terminal::set_continuation_max_bytes(std::size_t bytes) { state_->scanner.set_limit(bytes); }

void Terminal::write(std::string_view bytes) { write(bytes, SIZE_MAX); }

// Takes bytes until they run out or the repeats use up their budget. The first number returned may
// thus be less than the input's length, and the caller has to pass the rest again.
Terminal::Taken Terminal::write(std::string_view bytes, std::size_t repeat_budget) {
    // libvterm 0.1.4 keeps a text run on its stack: a run of a few MiB in one write (a
    // restored snapshot) overflows it. The scanner takes a stream cut anywhere.
    constexpr std::size_t piece = 64 * 1024;
    State& state = *state_;
    state.repeated = 0;
    state.repeat_budget = repeat_budget;
    std::size_t at = 0;
    while (at < bytes.size() && !state.full()) at += state.scanner.feed(bytes.substr(at, piece), state);
    // Lifts the limit again, so that a budget holds for one call only.
    state.repeat_budget = SIZE_MAX;
    return {at, state.repeated};
}

Result Terminal::resize(std::uint16_t asked_cols, std::uint16_t asked_rows, std::uint32_t cell_width_px,
                        std::uint32_t cell_height_px) {
    const auto [cols, rows] = bounded_size(asked_cols, asked_rows);
    if (cols == 0 || rows == 0) return Result::INVALID_VALUE;
    State& state = *state_;
    // Read before vterm_set_size, after which the old size is gone.
    const int old_cols = state.cols(), old_rows = state.rows();
    // Calls on_resize before it returns, so the screen's rows already have the new size in the
    // steps below.
    vterm_set_size(state.vterm, rows, cols);
    // From 80 to 100 columns, the stops before column 80 are kept and 80, 88 and 96 are added.
    // When the width shrinks, the list is only cut.
    state.reset_tabstops(std::min<int>(old_cols, cols));
    // A change of width alone leaves the scroll region in force.
    if (rows != old_rows && state.engine_region) state.reset_scroll_region();
    state.cell_width_px = cell_width_px;
    state.cell_height_px = cell_height_px;
    return Result::SUCCESS;
}

std::uint16_t Terminal::cols() const { return static_cast<std::uint16_t>(state_->cols()); }
std::uint16_t Terminal::rows() const { return static_cast<std::uint16_t>(state_->rows()); }
std::size_t Terminal::scrollback_rows() const { return state_->history.size(); }
std::uint64_t Terminal::scrollback_pushed() const { return state_->history.pushed(); }
std::size_t Terminal::scrollback_bytes() const { return state_->history.bytes(); }
std::size_t Terminal::scrollback_peak_bytes() const { return state_->history.peak_bytes(); }
std::string_view Terminal::title() const { return state_->title; }
std::string_view Terminal::pwd() const { return state_->pwd; }
std::uint8_t Terminal::kitty_keyboard_flags() const { return state_->kitty_flags; }
bool Terminal::alternate_screen() const { return state_->altscreen; }
Color Terminal::palette_color(std::uint8_t index) const { return state_->palette.get(index); }
bool Terminal::palette_changed(std::uint8_t index) const { return state_->palette.changed(index); }

std::string_view Terminal::hyperlink() const {
    // With no link open the id is 0, nothing is found and the view is empty.
    const Hyperlink* open = state_->links.find(state_->link);
    return open ? std::string_view(open->uri) : std::string_view{};
}
std::string_view Terminal::continuation() const { return state_->scanner.retained(); }

std::expected<bool, Result> Terminal::mode(std::uint16_t number, bool ansi) const {
    auto value = state_->modes.get(number, ansi);
    if (!value) return std::unexpected(Result::INVALID_VALUE);
    return *value;
}

Cursor Terminal::cursor() const {
    VTermPos pos = state_->cursor_position();
    Cursor cursor;
    // Clamped before narrowing, as a column of -1 would turn into 65535.
    cursor.x = static_cast<std::uint16_t>(std::clamp(pos.col, 0, state_->cols() - 1));
    cursor.y = static_cast<std::uint16_t>(std::clamp(pos.row, 0, state_->rows() - 1));
    cursor.visible = state_->cursor_visible;
    cursor.blink = state_->cursor_blink;
    cursor.shape = state_->cursor_shape;
    return cursor;
}

// Checks a point against the current grid, with rows counted separately for the screen and the
// history. The column is checked against today's width even for history rows, which may have been
// stored at another.
std::expected<GridRef, Result> Terminal::grid_ref(Point point) const {
    if (point.x >= state_->cols()) return std::unexpected(Result::INVALID_VALUE);
    std::size_t limit =
        point.tag == PointTag::ACTIVE ? static_cast<std::size_t>(state_->rows()) : state_->history.size();
    if (point.y >= limit) return std::unexpected(Result::INVALID_VALUE);
    return GridRef{point.tag, point.x, point.y};
}

std::expected<bool, Result> Terminal::wrapped(GridRef ref) const {
    // The reference is checked again because a resize or a trimmed history may have outdated it
    // since it was made. This proves only that the place still exists, not that it holds the same
    // text.
    auto checked = grid_ref({ref.tag, ref.x, ref.y});
    if (!checked) return std::unexpected(checked.error());
    return ref.tag == PointTag::HISTORY ? state_->history[ref.y].wrapped : state_->lines()[ref.y].wrapped;
}

std::expected<Cell, Result> Terminal::cell(GridRef ref) const {
    auto checked = grid_ref({ref.tag, ref.x, ref.y});
    if (!checked) return std::unexpected(checked.error());
    Cell out;
    std::uint32_t link = 0;
    if (ref.tag == PointTag::HISTORY) {
        const Row& row = state_->history[ref.y];
        out = row.cell(ref.x);
        // A history row can be shorter than the screen is wide; past its end there is no stored
        // cell to take a link from.
        if (ref.x < row.size()) link = row.attributes_of(row.cells[ref.x]).link;
    } else {
        const ScreenLine& line = state_->lines()[ref.y];
        const ScreenCell& cell = line[ref.x];
        out.width = cell.width;
        out.style = cell.attributes.style;
        out.protected_cell = cell.attributes.protected_cell;
        // A character of 0 means an empty cell, whose text stays empty while its style still
        // counts.
        if (cell.ch != 0) {
            out.text.push_back(cell.ch);
            const std::span<const char32_t> marks = line.marks_of(cell);
            out.text.append(marks.begin(), marks.end());
        }
        link = cell.attributes.link;
    }
    if (const Hyperlink* hyperlink = state_->links.find(link)) {
        out.hyperlink = hyperlink->uri;
        out.hyperlink_id = hyperlink->id;
    }
    return out;
}

Damage Terminal::damage() const {
    const auto& lines = state_->lines();
    Damage damage;
    // Once the content has scrolled by a full screen in either direction, no old row is left to
    // shift. The caller then gets scrolled as 0 and each row marked, as if it had to draw from
    // scratch.
    damage.all = state_->damaged_all || std::abs(state_->scrolled) >= state_->rows();
    damage.scrolled = damage.all ? 0 : state_->scrolled;
    damage.rows.resize(lines.size(), true);
    if (!damage.all)
        for (std::size_t row = 0; row < lines.size(); ++row) damage.rows[row] = lines[row].damaged();
    return damage;
}

// Call this once the result of damage() has been used. The scroll count and the row marks go
// together: clearing one without the other would shift or redraw rows wrongly next time.
void Terminal::clear_damage() {
    state_->damaged_all = false;
    state_->scrolled = 0;
    for (ScreenLine& line : state_->lines()) line.clear_damage();
}

// Fills `out` for drawing and reuses its buffers from row to row. Marks of all cells go into one
// string, and each cell says how many are its own, so a reader has to walk the cells from the
// left. On an error `out` is left as it was.
Result Terminal::read_row(Point row, DrawnRow& out) const {
    auto checked = grid_ref(row);
    if (!checked) return checked.error();
    const std::size_t cols = state_->cols();
    // Starts with a full width of blank cells, so the columns past the end of a shorter stored row
    // are still defined.
    out.cells.assign(cols, DrawnCell{});
    out.marks.clear();
    if (row.tag == PointTag::HISTORY) {
        const Row& stored = state_->history[row.y];
        // An offset into the row's extras, where the marks of its cells lie one after another. It
        // advances by each cell's count, so no column can be skipped.
        std::size_t marks = 0;
        for (std::size_t col = 0; col < std::min(cols, stored.size()); ++col) {
            const Row::StoredCell& cell = stored.cells[col];
            out.cells[col] = {cell.ch, cell.width, cell.combining, stored.attributes_of(cell).style};
            out.marks.append(stored.extras, marks, cell.combining);
            marks += cell.combining;
        }
    } else {
        const ScreenLine& line = state_->lines()[row.y];
        for (std::size_t col = 0; col < std::min(cols, line.stored().size()); ++col) {
            const ScreenCell& cell = line[col];
            const std::span<const char32_t> marks = cell.ch != 0 ? line.marks_of(cell) : std::span<const char32_t>();
            out.cells[col] = {cell.ch, cell.width, static_cast<std::uint8_t>(marks.size()), cell.attributes.style};
            out.marks.append(marks.begin(), marks.end());
        }
    }
    return Result::SUCCESS;
}

}  // namespace vt
