#pragma once

// What a surface keeps, shared by its files: the reader thread, input and drawing.

#include "Platform/Async/TurnLock.h"
#include "Platform/TermEngine.h"
#include "Platform/TermEngine/RowPainter.h"

#include "base/fd.h"
#include "child/pty.h"
#include "vt/key_encoder.h"
#include "vt/terminal.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRawFont>

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace te {

// Keeps one read from holding the terminal, and so the main thread, for long.
inline constexpr std::size_t READ_CHUNK = 64 * 1024;

struct App::Private {
    RuntimeConfig runtime;
    std::unique_ptr<Config> config;
    ColorScheme scheme = COLOR_SCHEME_LIGHT;
    bool focused = false;
    LinkMatcher matcher;
    std::vector<Surface*> surfaces;  // main thread
    App* owner = nullptr;
};

// Bytes waiting to be written: what was written goes off the front without moving what waits
// behind it, and the room it leaves is taken back once it is half of what is held.
class PendingBytes {
public:
    bool empty() const { return first_ == bytes_.size(); }
    std::size_t size() const { return bytes_.size() - first_; }
    std::string_view front() const { return std::string_view(bytes_).substr(first_); }
    void append(std::string_view more) {
        if (first_ > 0 && first_ >= bytes_.size() / 2) {
            bytes_.erase(0, first_);
            first_ = 0;
        }
        bytes_ += more;
    }
    void consume(std::size_t count) {
        first_ += std::min(count, size());
        if (empty()) clear();
    }
    void clear() {
        bytes_.clear();
        first_ = 0;
    }

private:
    std::string bytes_;
    std::size_t first_ = 0;
};

// An action waiting for the reader thread, with the text it points to.
struct PendingAction {
    Action action;
    std::string text;
};

// A cell of the whole scroll: rows of the history first, then the active screen's.
struct CellPoint {
    std::int64_t row = 0;
    int col = 0;
    auto operator<=>(const CellPoint&) const = default;
};

// What the view showed at its last paint: the rows at device pixels, without the cursor, the
// selection and the preedit text, which are painted over them. Main thread.
struct ScreenCache {
    QImage image;
    bool valid = false;
    std::int64_t viewport = 0;
    std::vector<vt::DrawnRow> rows;       // as the image shows them
    int cursor_row = -1, cursor_col = 0;  // where the cursor was painted, row -1 for nowhere
    vt::CursorShape cursor_shape = vt::CursorShape::BLOCK;
    bool overlaid = false;  // a selection or preedit text was painted too
};

struct Surface::Private {
    Surface* owner = nullptr;
    App::Private* app = nullptr;
    QPointer<QObject> view;
    void* userdata = nullptr;
    QObject context;  // on the main thread: posted calls die with the surface
    std::unique_ptr<Config> config;

    // The terminal, under `mutex`, used by the reader and the main thread, each in its turn.
    mutable Platform::TurnLock mutex;
    std::unique_ptr<vt::Terminal> terminal;
    std::int64_t viewport = 0;  // rows scrolled back into the history

    // The program waits for the view's first size, so that it starts at the size it is shown
    // at and is never told of another one before it.
    struct Launch {
        child::Command command;
        std::string argv0;
    };
    std::optional<Launch> launch;
    base::Fd master;
    pid_t pid = 0;
    base::Fd wake_read, wake_write;
    std::thread reader;
    std::atomic<bool> stopping{false}, ready{false}, dirty{false}, reaped{false}, close_on_key{false};
    // The whole view must be painted again (`whole`), from rows drawn anew (`stale`).
    std::atomic<bool> whole{true}, stale{true};

    // Bytes for the program, written by the reader. The terminal's answers to a program's
    // queries are dropped once ANSWER_ROOM wait, so one that asks and never reads holds little;
    // keys and pastes always wait their turn.
    static constexpr std::size_t ANSWER_ROOM = 64 * 1024;
    std::mutex output_mutex;
    PendingBytes output;

    // At most one action of each kind waits, the latest, in the order the kinds first came. A
    // batch handed to the runtime is out until the main thread has taken it and a frame has
    // passed; meanwhile what comes replaces what waits, so a program reporting at full speed
    // costs the main thread a batch a frame.
    std::mutex actions_mutex;
    std::vector<PendingAction> actions;
    // A program's writes to the clipboard and to the selection wait the same way, the latest of each.
    std::array<std::optional<std::string>, 2> clipboard_writes;
    bool actions_out = false;
    // A program's clipboard read is being asked about or answered; reads meanwhile are dropped.
    std::atomic<bool> program_read_waits{false};

    // Reader thread only: what the terminal showed last, and what was reported last.
    std::string last_title, last_pwd;
    std::string reported_title, reported_pwd;

    // Geometry, main thread; logical pixels.
    std::uint32_t width_px = 0, height_px = 0;
    double scale = 1;
    QFont font;
    double cell_width = 8, cell_height = 16, ascent = 12;
    RowPainter row_painter;
    ScreenCache cache;
    vt::DrawnRow read;  // a row as the terminal has it now, before it goes into the cache
    // Repaints: at most one a display frame.
    std::chrono::steady_clock::time_point last_paint;
    bool frame_pending = false;
    // What the view was asked to repaint and has not painted yet.
    QRegion asked;
    double origin_x = 0, origin_y = 0;
    std::uint32_t reported_cell_w = 0, reported_cell_h = 0;

    bool focused = false, visible = true;
    ColorScheme scheme = COLOR_SCHEME_LIGHT;
    QString preedit;

    // Selection, changed under `mutex`: the reader moves it with the rows it holds.
    enum class SelectBy : std::uint8_t { CELL, WORD, LINE };
    bool selecting = false, has_selection = false;
    SelectBy select_by = SelectBy::CELL;
    CellPoint anchor, head;
    int clicks = 0;
    qint64 last_click_ms = 0;
    CellPoint last_click;
    MouseButton held = MOUSE_UNKNOWN;
    CellPoint pointer{-1, -1};
    Mods pointer_mods = 0;
    QString hovered_link;
    QString pressed_link;

    // Clipboard reads waiting for the runtime, by their state pointer.
    struct ClipboardRead {
        ClipboardRequestKind kind = CLIPBOARD_REQUEST_PASTE;
    };
    std::map<void*, std::unique_ptr<ClipboardRead>> reads;

    // Main thread: the program at its first size, and the reader.
    void start_program(std::uint16_t cols, std::uint16_t rows, std::uint16_t width, std::uint16_t height);
    // Reader thread.
    void run();
    void report_title_and_pwd();
    void child_exited();
    void fire_actions();
    void flush_output();

    // Any thread, with `mutex` held, so that no resize comes between a read and its parse:
    // one read of what the program wrote, parsed. The bytes parsed, 0 when none wait, none
    // once the program's side is closed.
    std::optional<std::size_t> parse_waiting(std::string& buffer);
    // With `mutex` held: the oldest rows of the history went, and what was after them moved up.
    void follow_rows_gone(std::int64_t gone);
    bool selects() const;  // whether there is a selection
    void send(std::string_view bytes);
    void wake();
    // Any thread: replaces the waiting action of its kind, or the write waiting for that clipboard.
    void post_action(PendingAction action);
    void post_clipboard_write(std::string text, ClipboardKind to);
    bool nothing_waits() const;  // with `actions_mutex` held
    // Something shown changed: the program's output or the cursor (mark_dirty), the
    // selection, focus or preedit (mark_changed), or the font, size or colours (invalidate).
    void mark_dirty();
    void mark_changed();
    void invalidate();

    // Main thread.
    static std::chrono::duration<double> display_frame();
    // The batch fired at `fired` reached the main thread: the next may go once its frame ended.
    void actions_taken(std::chrono::steady_clock::time_point fired);
    void allow_actions();
    // Asks the view to repaint what changed: now, or when the display's frame ends.
    void present();
    struct Change {
        QRegion region;
        bool little = false;  // a row or two, nothing moved
    };
    Change change();
    QRect row_rect(int row) const;  // a screen row across the whole view, logical pixels
    // The columns first to last of a row, logical pixels; the first and last columns reach to
    // the view's edges.
    QRect cells_rect(int row, int first, int last, int cols) const;
    // Where a row drawn as `before` shows differently drawn as `after`: the changed cells and
    // one more on each side, which a glyph may reach into. Empty when nothing changed.
    QRect changed_cells(int row, const vt::DrawnRow& before, const vt::DrawnRow& after) const;
    QRect cursor_cells(int row, int col, int cols) const;  // the cursor's cell and its neighbours
    void update_metrics();
    void update_grid();
    void request_clipboard(ClipboardRequestKind kind, ClipboardKind from = CLIPBOARD_STANDARD);
    void end_clipboard_request(void* state);
    void write_clipboard(const std::string& text, ClipboardKind to = CLIPBOARD_STANDARD);  // any thread
    bool copy_selection();
    void paste(const std::string& text);
    CellPoint cell_at(double x, double y) const;
    std::int64_t history_rows() const;  // with `mutex` held
    // With `mutex` held: the cell at a point of the whole scroll, if there is one.
    std::optional<vt::Cell> cell(const CellPoint& point) const;
    std::pair<CellPoint, CellPoint> selection_range() const;              // with `mutex` held
    std::string selection_text() const;                                   // with `mutex` held
    QString row_text(std::int64_t row, std::vector<int>* columns) const;  // with `mutex` held
    QString link_at(const CellPoint& point) const;                        // with `mutex` held
    void hover(const CellPoint& point, Mods mods);
};

}  // namespace te
