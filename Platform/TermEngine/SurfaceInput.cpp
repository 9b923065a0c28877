/*
 * Turns what happens to a surface (sizes, keys, mouse, clipboard answers) into bytes for the
 * program, changes of the view's own state, or calls to the runtime. Input is encoded by the vt
 * encoders from the terminal's current modes, read under `mutex`, and goes to send() once the lock
 * is released. A new font, scale or size ends in update_grid(), which also starts the program at
 * the first usable size. Clipboard reads finish later: a request leaves an entry in `reads`, and
 * the runtime's answer or refusal finds it again by its state pointer. Buttons and the wheel act
 * at `pointer`, so mouse_pos() has to come before them.
 */
#include "Platform/TermEngine.h"

#include "Platform/TermEngine/Keybinds.h"
#include "Platform/TermEngine/SurfacePrivate.h"
#include "base/base64.h"
#include "child/pty.h"
#include "vt/mouse_encoder.h"
#include "vt/paste.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMetaObject>
#include <QStyleHints>

#include <cmath>
#include <cstring>

namespace te {
namespace {

// A paste that runs commands as it lands: a line end or another control than tab.
bool unsafe_paste(std::string_view text) {
    // Read as unsigned, so the bytes of UTF-8 text, all 0x80 or above, are not taken for negative
    // values below 0x20. "ls\n" gives true; "a\tb" gives false.
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
    return false;
}

// Buttons without a counterpart become NONE, and so does MOUSE_UNKNOWN, which `held` has while no
// button is down.
vt::MouseButton vt_button(MouseButton button) {
    switch (button) {
    case MOUSE_LEFT: return vt::MouseButton::LEFT;
    case MOUSE_MIDDLE: return vt::MouseButton::MIDDLE;
    case MOUSE_RIGHT: return vt::MouseButton::RIGHT;
    default: return vt::MouseButton::NONE;
    }
}

// More than a pseudo-terminal holds: what a flood writes beyond it came with the new size.
constexpr std::size_t WAITING_AT_MOST = 2 * READ_CHUNK;

// The bits pass through by value, so both sides must give these four modifiers the same ones.
// Others are masked off before the narrowing to eight bits.
std::uint8_t vt_mods(Mods mods) {
    return static_cast<std::uint8_t>(mods & (MODS_SHIFT | MODS_CTRL | MODS_ALT | MODS_SUPER));
}

}  // namespace

// Cell size from the font at the content scale; the grid from the size.
void Surface::Private::update_metrics() {
    // A copy, so the spacing set below neither reaches the configured font nor adds up over
    // repeated calls. `natural` keeps the measures from before the spacing.
    QFont base = config->values().font;
    const QFontMetricsF natural(base);
    // An M 7.2 wide gives a cell of 8, and the letter spacing below makes up the missing 0.8.
    cell_width = std::ceil(natural.horizontalAdvance(QLatin1Char('M')));
    // Each character then advances by exactly one cell, so runs of text keep to the grid.
    base.setLetterSpacing(QFont::AbsoluteSpacing, cell_width - natural.horizontalAdvance(QLatin1Char('M')));
    font = base;
    const QFontMetricsF metrics(font);
    // Line gap is left out. An ascent of 11.6 and a descent of 3.1 give a height of 15 and,
    // rounded by itself, an ascent of 12.
    cell_height = std::ceil(metrics.ascent() + metrics.descent());
    ascent = std::round(metrics.ascent());
    row_painter.set_font(font, cell_width, cell_height, ascent);
    const auto w = static_cast<std::uint32_t>(std::lround(cell_width * scale));
    const auto h = static_cast<std::uint32_t>(std::lround(cell_height * scale));
    // In device pixels: a cell 9 wide at scale 1.5 is 14. These are stored before update_grid()
    // runs, which hands them to the terminal and the program; the runtime hears of them only when
    // they change.
    if (w != reported_cell_w || h != reported_cell_h) {
        reported_cell_w = w;
        reported_cell_h = h;
        PendingAction pending;
        pending.action.tag = ActionTag::CELL_SIZE;
        pending.action.cell_size = {w, h};
        post_action(std::move(pending));
    }
    update_grid();
}

// Fits whole cells into the view less its padding, in logical pixels. 800 device pixels at scale 2
// are 400; with a padding of 4 on each side 392 remain, which is 49 columns of 8. Does nothing
// until the view has a size, so the font may be set up first.
void Surface::Private::update_grid() {
    if (width_px == 0 || height_px == 0) return;
    const ConfigValues& values = config->values();
    const double width = width_px / scale, height = height_px / scale;
    // Negative when the padding is wider than the view. The clamp below turns that into one cell,
    // and has to come before the cast, as converting a double out of range to 16 bits is
    // undefined.
    const double room_x = width - 2.0 * values.padding_x, room_y = height - 2.0 * values.padding_y;
    // A huge view gets the largest screen the terminal takes.
    const vt::GridSize size = vt::bounded_size(
        static_cast<std::uint16_t>(std::clamp(std::floor(room_x / cell_width), 1.0, double(vt::MAX_COLS))),
        static_cast<std::uint16_t>(std::clamp(std::floor(room_y / cell_height), 1.0, double(vt::MAX_ROWS))));
    const std::uint16_t cols = size.cols, rows = size.rows;
    origin_x = values.padding_x;
    origin_y = values.padding_y;
    if (values.padding_balance) {
        // Shares what the cells leave over instead of using the configured padding: 405 wide with
        // 49 columns of 8 leaves 13, so 6.5 on each side. The rounding below makes that 7 at scale
        // 1 and keeps it at scale 2. Zero when even one cell is wider than the view.
        origin_x = std::max(0.0, (width - cols * cell_width) / 2);
        origin_y = std::max(0.0, (height - rows * cell_height) / 2);
    }
    // On whole device pixels, so that rows drawn apart meet without a seam.
    origin_x = std::round(origin_x * scale) / scale;
    origin_y = std::round(origin_y * scale) / scale;
    {
        // Held from the window size to the reflow, so the reader cannot parse output between the
        // two.
        std::lock_guard lock(mutex);
        // The program has not started yet, so there is no output to catch up with. The terminal
        // gets its size first, to be ready for the first output.
        if (launch) {
            terminal->resize(cols, rows, reported_cell_w, reported_cell_h);
            start_program(cols, rows, static_cast<std::uint16_t>(cols * reported_cell_w),
                          static_cast<std::uint16_t>(rows * reported_cell_h));
        } else if (cols != terminal->cols() || rows != terminal->rows()) {
            // Output the program wrote before it could learn of the new size is parsed at the
            // old one, then reflowed with the rest. The program learns of it first, so one that
            // looks at its size after writing sees the new one whenever its output may be
            // parsed at it.
            (void)child::set_window_size(master.get(), cols, rows, static_cast<std::uint16_t>(cols * reported_cell_w),
                                         static_cast<std::uint16_t>(rows * reported_cell_h));
            std::string buffer(READ_CHUNK, '\0');
            // Ends when nothing waits, when the program's side is closed, or once 128 KiB are
            // parsed, so a program that writes without pause cannot keep the main thread here.
            for (std::size_t parsed = 0; parsed < WAITING_AT_MOST;) {
                const std::optional<std::size_t> got = parse_waiting(buffer);
                if (!got || *got == 0) break;
                parsed += *got;
            }
            terminal->resize(cols, rows, reported_cell_w, reported_cell_h);
            wake();  // the reader reports a title or directory that came with them
        }
        // Reflowing to wider rows can shorten the history, and the view must not be scrolled back
        // beyond its start.
        viewport = std::min(viewport, history_rows());
    }
    // Needed even when the grid stayed the same, since the origin or the cell size may have
    // changed.
    invalidate();
}

void Surface::set_size(std::uint32_t width_px, std::uint32_t height_px) {
    if (width_px == 0 || height_px == 0) return;
    d_->width_px = width_px;
    d_->height_px = height_px;
    d_->update_grid();
}

void Surface::set_content_scale(double x, double) {
    // Written as a negation so that NaN is turned away too. The horizontal scale serves both
    // directions.
    if (!(x > 0) || x == d_->scale) return;
    d_->scale = x;
    d_->update_metrics();
}

// Despite the name of the method, true means that the view can be seen.
void Surface::set_occlusion(bool visible) { d_->visible = visible; }

void Surface::set_focus(bool focused) {
    if (focused == d_->focused) return;
    d_->focused = focused;
    bool reports;
    {
        std::lock_guard lock(d_->mutex);
        // Mode 1004 is focus reporting: only a program that turned it on is told. The early return
        // above keeps it to one report for each change.
        reports = d_->terminal->mode(1004).value_or(false);
    }
    if (reports) d_->send(vt::encode_focus(focused));
    d_->mark_changed();
}

void Surface::set_color_scheme(ColorScheme scheme) {
    d_->scheme = scheme;
    {
        std::lock_guard lock(d_->mutex);
        d_->terminal->set_color_scheme(scheme == COLOR_SCHEME_DARK);
    }
    d_->wake();  // a report may wait for the program
}

void Surface::update_config(const Config& config) {
    d_->config = config.clone();
    // Through update_grid() this repaints only if the view has a size, hence the invalidate()
    // after it, which new colours need even when the font is the same.
    d_->update_metrics();
    d_->invalidate();
}

// Keys.

bool Surface::key_is_binding(const KeyInput& key) const {
    // Looks at the triggers alone. A performable copy binding counts here even without a
    // selection, where key() would pass over it.
    for (const Keybind& bind : d_->config->values().keybinds)
        if (triggers(bind, key)) return true;
    return false;
}

// Tries in turn the wait for a closing key, the bindings, and the encoding for the program.
// Returns false for a key that is being composed or that encodes to nothing.
bool Surface::key(const KeyInput& key) {
    Private& d = *d_;
    if (d.close_on_key) {
        // Releases are swallowed without closing, so letting go of a key that was already down
        // does not count as the answer.
        if (key.action == KEY_RELEASE) return true;
        d.close_on_key = false;
        // Queued, so that a runtime that deletes the surface in its callback does not do so while
        // this method still runs. With `context` as receiver the call is dropped if the surface
        // goes first.
        QMetaObject::invokeMethod(
            &d.context,
            [&d] {
                if (d.app->runtime.close_surface_cb) d.app->runtime.close_surface_cb(d.userdata);
            },
            Qt::QueuedConnection);
        return true;
    }
    for (const Keybind& bind : d.config->values().keybinds) {
        if (!triggers(bind, key)) continue;
        // With Ctrl+C bound this way, the key copies while something is selected and otherwise
        // goes on to later bindings and then the program.
        if (bind.performable && bind.action == "copy_to_clipboard" && !d.selects()) continue;
        // The first binding that applies decides. Its result is returned even when false, as for
        // an unknown action, and the key does not reach the program.
        return binding_action(bind.action.data(), bind.action.size());
    }
    // Comes after the bindings, so they still work during a composition.
    if (key.composing) return false;
    vt::KeyEvent event;
    event.action = key.action == KEY_RELEASE  ? vt::KeyAction::RELEASE
                   : key.action == KEY_REPEAT ? vt::KeyAction::REPEAT
                                              : vt::KeyAction::PRESS;
    event.key = key.keycode;
    event.mods = vt_mods(key.mods);
    event.consumed_mods = vt_mods(key.consumed_mods);
    event.utf8 = key.text ? key.text : "";
    event.unshifted_codepoint = key.unshifted_codepoint;
    std::string bytes;
    bool scrolled_back;
    {
        std::lock_guard lock(d.mutex);
        // Made anew for each key, because the program may switch modes between two of them: with
        // application cursor keys on, the up arrow is ESC O A instead of ESC [ A.
        vt::KeyEncoder encoder;
        encoder.set_options_from_terminal(*d.terminal);
        bytes = encoder.encode(event).value_or("");
        // Noted before the viewport is reset. A key that encodes to nothing leaves a scrolled view
        // where it is.
        scrolled_back = !bytes.empty() && d.viewport != 0;
        if (!bytes.empty()) d.viewport = 0;
    }
    if (bytes.empty()) return false;
    d.send(bytes);
    // Only a view scrolled back changes now; the echo repaints when it comes, not a frame later.
    if (scrolled_back) d.mark_changed();
    return true;
}

// Only changes what is drawn; the program gets nothing. A null pointer clears the text.
void Surface::preedit(const char* utf8, std::size_t len) {
    const QString text = utf8 ? QString::fromUtf8(utf8, static_cast<qsizetype>(len)) : QString();
    if (text == d_->preedit) return;
    d_->preedit = text;
    d_->mark_changed();
}

void Surface::Private::paste(const std::string& text) {
    std::string bytes;
    bool scrolled_back;
    {
        std::lock_guard lock(mutex);
        // Mode 2004 is bracketed paste: the program then gets the text between ESC [200~ and ESC
        // [201~ and can tell it from typing.
        bytes = vt::encode_paste(text, terminal->mode(2004).value_or(false));
        scrolled_back = viewport != 0;
        viewport = 0;
    }
    send(bytes);
    if (scrolled_back) mark_changed();
}

void Surface::text(const char* utf8, std::size_t len) {
    // Goes the way of a paste, so it is bracketed when the program asked for that and brings a
    // scrolled view back to the bottom.
    if (utf8 && len) d_->paste(std::string(utf8, len));
}

bool Surface::binding_action(const char* name, std::size_t len) {
    Private& d = *d_;
    const std::string_view action(name, len);
    // Copy and paste are handled before the lock below, since copy_selection() takes `mutex`
    // itself, and so does a clipboard answer that the runtime gives at once.
    if (action == "copy_to_clipboard") return d.copy_selection();
    if (action == "paste_from_clipboard") {
        d.request_clipboard(CLIPBOARD_REQUEST_PASTE);
        return true;
    }
    {
        std::lock_guard lock(d.mutex);
        if (action == "select_all") {
            d.anchor = {0, 0};
            // Both ends are included: 100 rows of history and a screen of 24 by 80 end at row 123,
            // column 79.
            d.head = {d.history_rows() + d.terminal->rows() - 1, d.terminal->cols() - 1};
            d.has_selection = true;
            d.select_by = Private::SelectBy::CELL;
        } else if (action == "scroll_to_top") {
            // The viewport counts rows back from the bottom, so the top is the whole history and
            // the bottom is 0.
            d.viewport = d.history_rows();
        } else if (action == "scroll_to_bottom") {
            d.viewport = 0;
        } else {
            return false;
        }
    }
    d.mark_changed();
    return true;
}

// Selection and clipboard.

bool Surface::Private::selects() const {
    std::lock_guard lock(mutex);
    return has_selection;
}

bool Surface::Private::copy_selection() {
    std::string text;
    {
        std::lock_guard lock(mutex);
        if (!has_selection) return false;
        text = selection_text();
    }
    if (text.empty()) return false;
    // Called without the lock, so the runtime may call back into the surface. That is why `mutex`
    // is taken again below to clear the selection.
    write_clipboard(text);
    if (config->values().selection_clear_on_copy) {
        {
            std::lock_guard lock(mutex);
            has_selection = false;
        }
        mark_changed();
    }
    return true;
}

void Surface::Private::write_clipboard(const std::string& text, ClipboardKind to) {
    const RuntimeConfig& runtime = app->runtime;
    if (!runtime.write_clipboard_cb) return;
    // Points into `text` and lives only for the call, so a runtime that keeps the content has to
    // copy it.
    const ClipboardContent content{"text/plain", text.c_str(), text.size()};
    runtime.write_clipboard_cb(userdata, to, &content, 1, false);
}

void Surface::Private::request_clipboard(ClipboardRequestKind kind, ClipboardKind from) {
    const RuntimeConfig& runtime = app->runtime;
    auto read = std::make_unique<ClipboardRead>();
    read->kind = kind;
    // The entry's own address is its key. It is taken before the pointer is moved into the map and
    // stays valid, as the move leaves the object in place.
    void* state = read.get();
    reads.emplace(state, std::move(read));
    // A program's read is asked about before anything is read: the runtime reads once allowed.
    if (kind == CLIPBOARD_REQUEST_OSC_52_READ) {
        // With nobody to ask, the read is refused. Ending it also clears `program_read_waits`,
        // without which later reads would be dropped.
        if (!runtime.confirm_read_clipboard_cb) {
            end_clipboard_request(state);
            return;
        }
        const ClipboardRequest unread{};
        runtime.confirm_read_clipboard_cb(userdata, &unread, state, kind);
        return;
    }
    const char* const wanted[] = {"text/plain"};
    // Zero means an answer will come, and the entry waits for it. If the runtime has already
    // answered within the call, ending the request again does nothing.
    if (!runtime.read_clipboard_cb || runtime.read_clipboard_cb(userdata, from, state, wanted, 1, false) != 0)
        end_clipboard_request(state);
}

void Surface::Private::end_clipboard_request(void* state) {
    const auto found = reads.find(state);
    // A state that is unknown or already ended is ignored, so a late or second answer does no
    // harm.
    if (found == reads.end()) return;
    if (found->second->kind == CLIPBOARD_REQUEST_OSC_52_READ) program_read_waits = false;
    reads.erase(found);
}

// May run twice for one request. An unconfirmed answer that needs consent keeps its entry and goes
// to the confirm callback; the runtime then calls again with `confirmed` set, and the text is
// delivered.
void Surface::complete_clipboard_request(const ClipboardRequest& response, void* state, bool confirmed) {
    Private& d = *d_;
    const auto found = d.reads.find(state);
    if (found == d.reads.end()) return;
    std::string text;
    // Of several plain texts the last one counts; with none the text stays empty.
    for (std::size_t i = 0; i < response.contents_len; ++i) {
        const ClipboardContent& content = response.contents[i];
        if (content.mime && content.data && std::strcmp(content.mime, "text/plain") == 0)
            text.assign(content.data, content.len);
    }
    // Copied out, because ending the request destroys the entry before the kind is used for the
    // last time.
    const ClipboardRequestKind kind = found->second->kind;
    if (!confirmed) {
        bool bracketed;
        {
            std::lock_guard lock(d.mutex);
            bracketed = d.terminal->mode(2004).value_or(false);
        }
        // A program's read needs consent whatever the text. Pasting "ls" does not, and "ls\n" does
        // only while bracketed paste is off. Without a confirm callback, what needs consent is
        // dropped.
        const bool ask = kind == CLIPBOARD_REQUEST_OSC_52_READ || (!bracketed && unsafe_paste(text));
        if (ask && d.app->runtime.confirm_read_clipboard_cb) {
            d.app->runtime.confirm_read_clipboard_cb(d.userdata, &response, state, kind);
            return;
        }
        if (ask) {
            d.end_clipboard_request(state);
            return;
        }
    }
    d.end_clipboard_request(state);
    // A paste goes in as input; a program's read is answered in OSC 52 form, where "hi" becomes
    // ESC ]52;c;aGk= BEL.
    if (kind == CLIPBOARD_REQUEST_PASTE)
        d.paste(text);
    else
        d.send("\x1b]52;c;" + base::base64_encode(text) + "\x07");
}

void Surface::abandon_clipboard_request(void* state) { d_->end_clipboard_request(state); }

bool Surface::read_selection(Text* out) const {
    if (!out) return false;
    const Private& d = *d_;
    std::string text;
    CellPoint start;
    std::uint16_t cols;
    {
        std::lock_guard lock(d.mutex);
        if (!d.has_selection) return false;
        // Text, start and width are read under one lock, so that they describe the same state of
        // the terminal.
        text = d.selection_text();
        start = d.selection_range().first;
        cols = d.terminal->cols();
    }
    // The caller owns this copy and gives it back through free_text(). It ends in a null byte that
    // `text_len` does not count.
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *out = Text{};
    out->tl_px_x = (d.origin_x + start.col * d.cell_width) * d.scale;
    out->tl_px_y = (d.origin_y + static_cast<double>(start.row) * d.cell_height) * d.scale;
    // Cells from the oldest row of the history: row 2, column 5 at 80 columns is 165. The length
    // below counts UTF-16 units, not bytes, so "é" is 1 there and 2 in `text_len`.
    out->offset_start = static_cast<std::uint32_t>(start.row * cols + start.col);
    out->offset_len = static_cast<std::uint32_t>(QString::fromUtf8(text).size());
    out->text = copy;
    out->text_len = text.size();
    return true;
}

void Surface::free_text(Text* text) const {
    if (!text) return;
    delete[] text->text;
    // Cleared so that freeing the same Text again does nothing.
    text->text = nullptr;
    text->text_len = 0;
}

void Surface::ime_point(double* x, double* y, double* width, double* height) const {
    const Private& d = *d_;
    vt::Cursor cursor;
    {
        std::lock_guard lock(d.mutex);
        cursor = d.terminal->cursor();
    }
    // Logical pixels, the top left corner of the cursor's cell. Each pointer may be null.
    if (x) *x = d.origin_x + cursor.x * d.cell_width;
    if (y) *y = d.origin_y + cursor.y * d.cell_height;
    if (width) *width = d.cell_width;
    if (height) *height = d.cell_height;
}

// Mouse.

CellPoint Surface::Private::cell_at(double x, double y) const {
    // Points in the padding, or past the last cell, are clamped below to the nearest edge cell.
    const int col = static_cast<int>(std::floor((x - origin_x) / cell_width));
    const auto row = static_cast<std::int64_t>(std::floor((y - origin_y) / cell_height));
    std::lock_guard lock(mutex);
    // With 100 rows of history and the view 10 back, the top row is 90, so the fourth row shown is
    // 93. Takes `mutex` itself, so callers must not hold it.
    const std::int64_t top = history_rows() - viewport;
    return {top + std::clamp<std::int64_t>(row, 0, terminal->rows() - 1), std::clamp(col, 0, terminal->cols() - 1)};
}

void Surface::Private::hover(const CellPoint& point, Mods mods) {
    QString link;
    if (mods & MODS_CTRL) {
        std::lock_guard lock(mutex);
        link = link_at(point);
    }
    // Only changes are posted. Without Ctrl the link is empty, so the first move after letting go
    // of it takes the link and the pointing hand away.
    if (link == hovered_link) return;
    hovered_link = link;
    PendingAction over;
    over.action.tag = ActionTag::MOUSE_OVER_LINK;
    over.text = link.toStdString();
    post_action(std::move(over));
    PendingAction shape;
    shape.action.tag = ActionTag::MOUSE_SHAPE;
    shape.action.mouse_shape = link.isEmpty() ? MOUSE_SHAPE_TEXT : MOUSE_SHAPE_POINTER;
    post_action(std::move(shape));
}

bool Surface::mouse_button(MouseState state, MouseButton button, Mods mods) {
    Private& d = *d_;
    // The pointer is outside the view, or has not been in it yet, so there is no cell to act on.
    if (d.pointer.row < 0) return false;
    const bool press = state == MOUSE_PRESS;
    std::string report;
    {
        std::lock_guard lock(d.mutex);
        const auto options = vt::mouse_options_from_terminal(*d.terminal);
        // Shift keeps the click from a program that tracks the mouse, so the user can still select
        // text.
        if (options.tracking != vt::MouseEncoderOptions::Tracking::NONE && !(mods & MODS_SHIFT)) {
            // `pointer` holds the row from the last move, and output may have scrolled since. Row
            // 93 under a top of 95 would be -2, which the cast would turn into 65534; it is
            // reported as row 0 instead.
            const std::int64_t top = d.history_rows() - d.viewport;
            vt::MouseEvent event{press ? vt::MouseAction::PRESS : vt::MouseAction::RELEASE,
                                 vt_button(button),
                                 vt_mods(mods),
                                 static_cast<std::uint16_t>(d.pointer.col),
                                 static_cast<std::uint16_t>(std::max<std::int64_t>(0, d.pointer.row - top)),
                                 false};
            report = vt::encode_mouse(event, options);
        }
    }
    // Set before the returns below, so that motion reports name the button whoever handled the
    // click.
    d.held = press ? button : MOUSE_UNKNOWN;
    if (!report.empty()) {
        d.send(report);
        return true;
    }
    // A middle click pastes the selection clipboard, as the desktop's terminals do.
    if (button == MOUSE_MIDDLE && d.app->runtime.supports_selection_clipboard) {
        // Only the press pastes, but the release is taken as well.
        if (press) d.request_clipboard(CLIPBOARD_REQUEST_PASTE, CLIPBOARD_SELECTION);
        return true;
    }
    if (button != MOUSE_LEFT) return false;
    if (press) {
        // The link opens on release; until then no selection starts.
        if (mods & MODS_CTRL && !d.hovered_link.isEmpty()) {
            d.pressed_link = d.hovered_link;
            return true;
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        // Counts 1, 2, 3 and then 1 again, as 3 % 3 + 1 is 1. Each click is timed from the one
        // before it and has to hit the same cell.
        d.clicks = now - d.last_click_ms <= interval && d.last_click == d.pointer ? d.clicks % 3 + 1 : 1;
        d.last_click_ms = now;
        d.last_click = d.pointer;
        {
            std::lock_guard lock(d.mutex);
            d.anchor = d.head = d.pointer;
            d.select_by = d.clicks == 1   ? Private::SelectBy::CELL
                          : d.clicks == 2 ? Private::SelectBy::WORD
                                          : Private::SelectBy::LINE;
            // A single click drops the old selection and selects nothing until the drag reaches
            // another cell; a double or triple click selects at once.
            d.has_selection = d.clicks > 1;
        }
        d.selecting = true;
        d.mark_changed();
        return true;
    }
    if (!d.pressed_link.isEmpty()) {
        PendingAction open;
        open.action.tag = ActionTag::OPEN_URL;
        // Emptied as it is read, so the next release does not open it again.
        open.text = std::exchange(d.pressed_link, QString()).toStdString();
        d.post_action(std::move(open));
        return true;
    }
    d.selecting = false;
    const CopyOnSelect copies = d.config->values().copy_on_select;
    // Any setting but off fills the selection clipboard where there is one; `clipboard` fills the
    // standard one as well.
    const bool toSelection = copies != CopyOnSelect::off && d.app->runtime.supports_selection_clipboard;
    if (toSelection || copies == CopyOnSelect::clipboard) {
        std::string text;
        {
            std::lock_guard lock(d.mutex);
            if (d.has_selection) text = d.selection_text();
        }
        if (!text.empty() && toSelection) d.write_clipboard(text, CLIPBOARD_SELECTION);
        if (!text.empty() && copies == CopyOnSelect::clipboard) d.write_clipboard(text);
    }
    return true;
}

void Surface::mouse_pos(double x, double y, Mods mods) {
    Private& d = *d_;
    if (x < 0 || y < 0) {
        // The pointer left the view. A drag in progress is not ended, and goes on when the pointer
        // comes back.
        d.pointer = {-1, -1};
        d.hover(d.pointer, 0);
        return;
    }
    const CellPoint point = d.cell_at(x, y);
    const bool moved = point != d.pointer;
    d.pointer = point;
    d.pointer_mods = mods;
    d.hover(point, mods);
    // Within one cell only the link may change, as Ctrl can go down without a move to another
    // cell. Reports and the selection wait for a new cell.
    if (!moved) return;
    std::string report;
    {
        std::lock_guard lock(d.mutex);
        const auto options = vt::mouse_options_from_terminal(*d.terminal);
        // A drag that began as a selection stays one, even if Shift is let go or the program
        // starts tracking meanwhile.
        if (options.tracking != vt::MouseEncoderOptions::Tracking::NONE && !(mods & MODS_SHIFT) && !d.selecting) {
            const std::int64_t top = d.history_rows() - d.viewport;
            vt::MouseEvent event{vt::MouseAction::MOTION,
                                 vt_button(d.held),
                                 vt_mods(mods),
                                 static_cast<std::uint16_t>(point.col),
                                 static_cast<std::uint16_t>(std::max<std::int64_t>(0, point.row - top)),
                                 d.held != MOUSE_UNKNOWN};
            report = vt::encode_mouse(event, options);
        }
    }
    if (!report.empty()) {
        d.send(report);
        return;
    }
    if (d.selecting) {
        {
            std::lock_guard lock(d.mutex);
            d.head = point;
            // Stays set once the drag has left the anchor, so coming back to it keeps that one
            // cell selected.
            d.has_selection = d.has_selection || d.head != d.anchor;
        }
        d.mark_changed();
    }
}

void Surface::mouse_scroll(double dx, double dy, ScrollMods mods) {
    (void)dx;
    Private& d = *d_;
    // A trackpad's deltas are pixels; a wheel's are steps.
    const double steps = (mods & 1) ? dy / d.cell_height : dy;
    const int rows = static_cast<int>(std::lround(steps));
    if (rows == 0) return;
    std::string report;
    {
        std::lock_guard lock(d.mutex);
        const auto options = vt::mouse_options_from_terminal(*d.terminal);
        // A program that tracks the mouse gets a wheel press for each row. Otherwise the alternate
        // screen gets arrow keys, and only then does the view itself scroll.
        if (options.tracking != vt::MouseEncoderOptions::Tracking::NONE && d.pointer.row >= 0) {
            const std::int64_t top = d.history_rows() - d.viewport;
            vt::MouseEvent event{vt::MouseAction::PRESS,
                                 rows > 0 ? vt::MouseButton::WHEEL_UP : vt::MouseButton::WHEEL_DOWN,
                                 vt_mods(d.pointer_mods),
                                 static_cast<std::uint16_t>(d.pointer.col),
                                 static_cast<std::uint16_t>(std::max<std::int64_t>(0, d.pointer.row - top)),
                                 false};
            for (int i = 0; i < std::abs(rows); ++i) report += vt::encode_mouse(event, options);
        } else if (d.terminal->alternate_screen()) {
            // Full-screen programs run here without history to scroll, so the wheel moves them by
            // arrow keys, encoded for the cursor key mode they chose.
            vt::KeyEncoder encoder;
            encoder.set_options_from_terminal(*d.terminal);
            vt::KeyEvent event;
            event.key = rows > 0 ? vt::Key::ARROW_UP : vt::Key::ARROW_DOWN;
            const std::string arrow = encoder.encode(event).value_or("");
            for (int i = 0; i < std::abs(rows); ++i) report += arrow;
        } else {
            // Positive rows go back into the history. From 2 rows back, a step of -3 stops at 0.
            d.viewport = std::clamp<std::int64_t>(d.viewport + rows, 0, d.history_rows());
        }
    }
    d.send(report);
    d.mark_changed();
}

}  // namespace te
