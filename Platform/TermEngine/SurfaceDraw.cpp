/*
 * Keeps an image of the terminal's rows, repaints the parts that changed, and finds the text and
 * links under given cells. Rows are counted from the oldest history row, so numbers below
 * history_rows() are history and the rest are the active screen. New output reaches the view
 * through present(), which uses change() to compare the terminal with the cached rows and asks for
 * a repaint at once or at the frame's end. The repaint comes back as draw(), which takes and
 * clears the terminal's damage, updates rows and image, and lays selection, cursor and preedit
 * text on top. The mutex guards the terminal and is held while it is read, not while painting.
 */
#include "Platform/TermEngine.h"

#include "Platform/TermEngine/SurfacePrivate.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace te {
namespace {

// Characters that end a word for a double click, besides spaces.
constexpr std::u32string_view WORD_BREAKS = U"'\"│`|:;,()[]{}<>$\t";

QColor qcolor(ColorRGB c) { return QColor(c.r, c.g, c.b); }

// The terminal's background as drawn, with its opacity.
QColor background_of(const ConfigValues& values) {
    QColor background = qcolor(values.background);
    background.setAlphaF(static_cast<float>(values.background_opacity));
    return background;
}

QString cell_text(const vt::Cell& cell) {
    return QString::fromUcs4(cell.text.data(), static_cast<qsizetype>(cell.text.size()));
}

}  // namespace

// Also the number of the first active row: with 100 rows of history, row 99 is the newest history
// row and row 100 the top of the screen.
std::int64_t Surface::Private::history_rows() const { return static_cast<std::int64_t>(terminal->scrollback_rows()); }

// Gives nothing for a point the terminal has no cell for, so callers can probe past the edges. It
// takes no lock itself; draw() and screenText() hold the mutex around the calls that lead here.
std::optional<vt::Cell> Surface::Private::cell(const CellPoint& point) const {
    const std::int64_t history = history_rows();
    // This must come before the casts below: a column of -1 would turn into 65535.
    if (point.row < 0 || point.col < 0) return std::nullopt;
    vt::Point at;
    at.x = static_cast<std::uint16_t>(point.col);
    if (point.row < history) {
        at.tag = vt::PointTag::HISTORY;
        at.y = static_cast<std::uint32_t>(point.row);
    } else {
        at.tag = vt::PointTag::ACTIVE;
        // With 100 rows of history, row 103 becomes row 3 of the active screen.
        at.y = static_cast<std::uint32_t>(point.row - history);
    }
    auto ref = terminal->grid_ref(at);
    if (!ref) return std::nullopt;
    auto found = terminal->cell(*ref);
    if (!found) return std::nullopt;
    return std::move(*found);
}

// Start and end, both included, widened to words or lines as the clicks asked.
std::pair<CellPoint, CellPoint> Surface::Private::selection_range() const {
    // A drag may run backwards, so the ends are put in order first; the widening below moves the
    // start left and the end right.
    CellPoint start = std::min(anchor, head), end = std::max(anchor, head);
    const int last = terminal->cols() - 1;
    if (select_by == SelectBy::LINE) {
        start.col = 0;
        end.col = last;
    } else if (select_by == SelectBy::WORD) {
        // A cell counts as part of a word by its first code point alone. Empty cells and cells
        // that cannot be read end a word, as spaces do.
        auto word = [this](const CellPoint& p) {
            auto c = cell(p);
            return c && !c->text.empty() && c->text.front() != U' ' &&
                   WORD_BREAKS.find(c->text.front()) == std::u32string_view::npos;
        };
        // An end that lies on a break stays where it is. In "ls foo.txt" a double click on column
        // 5 gives columns 3 to 9, as the dot is not a break. The search stays within the row, so a
        // word wrapped onto the next row is not followed.
        if (word(start))
            while (start.col > 0 && word({start.row, start.col - 1})) --start.col;
        if (word(end))
            while (end.col < last && word({end.row, end.col + 1})) ++end.col;
    }
    return {start, end};
}

// Returns an empty string when the terminal cannot format the range.
std::string Surface::Private::selection_text() const {
    const auto [start, end] = selection_range();
    // The two ends are tagged separately, so a selection may begin in the history and end on the
    // active screen.
    auto ref = [this](const CellPoint& p) {
        const std::int64_t history = history_rows();
        vt::GridRef r;
        r.tag = p.row < history ? vt::PointTag::HISTORY : vt::PointTag::ACTIVE;
        r.x = static_cast<std::uint16_t>(p.col);
        r.y = static_cast<std::uint32_t>(p.row < history ? p.row : p.row - history);
        return r;
    };
    vt::FormatterTerminalOptions options;
    options.emit = vt::FormatterFormat::PLAIN;
    options.unwrap = true;
    options.trim = true;
    options.selection = vt::Selection{ref(start), ref(end), false};
    return terminal->format(options).value_or("");
}

// The row's text, and for each UTF-16 unit the column it came from.
QString Surface::Private::row_text(std::int64_t row, std::vector<int>* columns) const {
    QString text;
    for (int col = 0; col < terminal->cols(); ++col) {
        const auto c = cell({row, col});
        // Cells of width 0 add no text, so their columns are missing from the list and text
        // positions can lag behind columns.
        if (!c || c->width == 0) continue;
        // An empty cell becomes a space; without it, words set apart by untouched cells would run
        // together.
        const QString part = c->text.empty() ? QStringLiteral(" ") : cell_text(*c);
        text += part;
        // The list keeps the same length as the text: a character of two UTF-16 units in column 4
        // adds 4 twice. link_at() relies on this to turn match positions into columns.
        if (columns) columns->insert(columns->end(), static_cast<std::size_t>(part.size()), col);
    }
    return text;
}

// A hyperlink stored in the cell wins over one found by matching the row's text. Returns an empty
// string when there is neither.
QString Surface::Private::link_at(const CellPoint& point) const {
    const auto c = cell(point);
    if (!c) return {};
    if (!c->hyperlink.empty()) return QString::fromStdString(c->hyperlink);
    if (!app->matcher) return {};
    std::vector<int> columns;
    const QString text = row_text(point.row, &columns);
    for (const LinkMatch& match : app->matcher(text)) {
        // Matches that are empty or reach outside the text are dropped, which keeps both lookups
        // below within the list.
        if (match.start < 0 || match.length <= 0 || match.start + match.length > static_cast<int>(columns.size()))
            continue;
        // Matches count UTF-16 units, the point counts columns. With a double-width character in
        // column 0, the list starts 0, 2, 3, so a match starting at unit 1 begins in column 2.
        const int first = columns[static_cast<std::size_t>(match.start)];
        const int last = columns[static_cast<std::size_t>(match.start + match.length - 1)];
        if (point.col >= first && point.col <= last) return match.url;
    }
    return {};
}

namespace {

// The rows of the history and the screen from `top` on, as the terminal names them.
vt::Point point_of(std::int64_t row, std::int64_t history) {
    if (row < history) return {vt::PointTag::HISTORY, 0, static_cast<std::uint32_t>(row)};
    return {vt::PointTag::ACTIVE, 0, static_cast<std::uint32_t>(row - history)};
}

// Moves the image's rows of pixels [top, top + height) up by `by` (down when negative).
void shift_rows(QImage& image, int top, int height, int by) {
    top = std::clamp(top, 0, image.height());
    height = std::clamp(height, 0, image.height() - top);
    // When the shift is as large as the block, no row of pixels survives it, so there is nothing
    // to move.
    if (std::abs(by) >= height) return;
    const qsizetype line = image.bytesPerLine();
    uchar* first = image.bits() + top * line;
    if (by > 0)
        std::memmove(first, first + by * line, static_cast<std::size_t>((height - by) * line));
    else
        std::memmove(first - by * line, first, static_cast<std::size_t>((height + by) * line));
}

}  // namespace

// In logical units, over the full width of the view and rounded outward to whole units. With an
// origin of 2 and cells 17.5 high, row 1 runs from 19.5 to 37 and gives top 19, height 18; it
// shares unit 19 with row 0, so no sliver between rows is left out.
QRect Surface::Private::row_rect(int row) const {
    const double y = origin_y + row * cell_height;
    return QRect(0, static_cast<int>(std::floor(y)), static_cast<int>(std::ceil(width_px / scale)),
                 static_cast<int>(std::ceil(y + cell_height) - std::floor(y)));
}

// Columns first to last, both included. Callers may pass values one past either edge: a range that
// touches the first or last column is stretched to the edge of the view, which takes in the margin
// there.
QRect Surface::Private::cells_rect(int row, int first, int last, int cols) const {
    const QRect line = row_rect(row);
    const double left = first <= 0 ? line.left() : origin_x + first * cell_width;
    // QRect::right() is the last unit inside the rectangle, so 1 is added to get the edge itself.
    const double right = last >= cols - 1 ? line.right() + 1 : origin_x + (last + 1) * cell_width;
    const int from = static_cast<int>(std::floor(left));
    return QRect(from, line.top(), static_cast<int>(std::ceil(right)) - from, line.height());
}

// Gives one span from the first to the last differing cell, plus a cell on both sides for glyphs
// that reach into their neighbours. If columns 5 and 9 differ, the span is 4 to 10, with the equal
// cells between included. Differing marks or cell counts give the whole row.
QRect Surface::Private::changed_cells(int row, const vt::DrawnRow& before, const vt::DrawnRow& after) const {
    if (before.marks != after.marks || before.cells.size() != after.cells.size()) return row_rect(row);
    const std::size_t count = after.cells.size();
    std::size_t first = 0;
    while (first < count && before.cells[first] == after.cells[first]) ++first;
    // Equal rows give an empty rectangle, which adds nothing to a region. It also means the loop
    // below needs no lower bound, since it stops at the first differing cell at the latest.
    if (first == count) return {};
    std::size_t last = count - 1;
    while (before.cells[last] == after.cells[last]) --last;
    return cells_rect(row, static_cast<int>(first) - 1, static_cast<int>(last) + 1, static_cast<int>(count));
}

// One cell wider on both sides, like changed_cells(). A column of -1 or cols is taken care of by
// cells_rect().
QRect Surface::Private::cursor_cells(int row, int col, int cols) const {
    return cells_rect(row, col - 1, col + 1, cols);
}

// Works out what a repaint would have to cover, without clearing the damage, so draw() still finds
// it. Whenever comparing rows one by one would not tell the full story, it answers with the whole
// view and does not call it little.
Surface::Private::Change Surface::Private::change() {
    const Change all{
        QRegion(0, 0, static_cast<int>(std::ceil(width_px / scale)), static_cast<int>(std::ceil(height_px / scale))),
        false};
    // A selection or preedit text laid over the last paint is not in the cached rows, so comparing
    // cells would miss the places where it has to go away.
    if (whole || stale || !cache.valid || cache.overlaid) return all;
    std::lock_guard lock(mutex);
    // Damage is indexed by rows of the active screen, which match the rows on view only when the
    // view is not scrolled back, now and at the last paint.
    if (viewport != 0 || cache.viewport != 0) return all;
    const vt::Damage damage = terminal->damage();
    const int cols = terminal->cols();
    if (damage.all || damage.scrolled != 0 || damage.rows.size() != cache.rows.size()) return all;
    Change change;
    int rows = 0;
    for (std::size_t row = 0; row < damage.rows.size(); ++row) {
        if (!damage.rows[row]) continue;
        ++rows;
        terminal->read_row({vt::PointTag::ACTIVE, 0, static_cast<std::uint32_t>(row)}, read);
        change.region += changed_cells(static_cast<int>(row), cache.rows[row], read);
    }
    // The cursor can move without any cell changing, so both its old and its new place are added.
    // The cached row is -1 when no cursor was drawn.
    if (cache.cursor_row >= 0) change.region += cursor_cells(cache.cursor_row, cache.cursor_col, cols);
    if (const vt::Cursor cursor = terminal->cursor(); cursor.visible)
        change.region += cursor_cells(cursor.y, cursor.x, cols);
    // This counts rows marked as damaged, even if their cells turn out equal; cursor moves do not
    // count.
    change.little = rows <= 2;
    return change;
}

// One refresh of the primary screen, about 6.9 ms at 144 Hz. With no screen, or a rate of 1 or
// less, 60 Hz is assumed.
std::chrono::duration<double> Surface::Private::display_frame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    return std::chrono::duration<double>(1 / rate);
}

void Surface::Private::present() {
    if (!dirty) return;
    const auto frame = display_frame();
    const auto since = std::chrono::steady_clock::now() - last_paint;
    // A change of a row or two, as a key's echo, is painted at once, not after another trip
    // through the event queue; more waits for the frame's end.
    const Change changed = change();
    if (since < frame && !changed.little) {
        // One timer at a time is enough: when it fires, change() looks at all the damage gathered
        // by then.
        if (!frame_pending) {
            frame_pending = true;
            // Rounded up so that the timer does not aim short of the frame's end: at 60 Hz, 10 ms
            // after a paint, 6.67 ms are left and it waits 7. With context as the receiver, the
            // call is dropped if that object is gone.
            QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(frame - since), Qt::PreciseTimer, &context,
                               [this] {
                                   frame_pending = false;
                                   // The flag was cleared when the wait began, and present()
                                   // returns at once without it.
                                   dirty = true;
                                   present();
                               });
        }
        // What waits stays in the damage until drawn; the next change asks again, so it shows even
        // when a loop kept busy by other posts holds the timer back.
        dirty = false;
        return;
    }
    dirty = false;
    // Cleared only after change() has read it above.
    whole = false;
    if (!view) return;
    // Noted before the call, because a direct connection runs updateRegion right here: if that
    // paints at once, draw() must already find the region among what was asked for. change() has
    // released the mutex by now, so draw() can take it.
    asked += changed.region;
    QMetaObject::invokeMethod(view, "updateRegion", Qt::DirectConnection, Q_ARG(QRegion, changed.region),
                              Q_ARG(bool, changed.little));
}

// Works in three stages: copy what changed out of the terminal under the lock, bring the cached
// image up to date from the copied rows, then paint the image and the overlays into the given
// region. At the end it compares what changed with what was asked for and requests the rest.
void Surface::draw(QPainter& painter, const QRegion& region) {
    Private& d = *d_;
    d.last_paint = std::chrono::steady_clock::now();
    const ConfigValues& values = d.config->values();
    ScreenCache& cache = d.cache;
    const QSize pixels(static_cast<int>(d.width_px), static_cast<int>(d.height_px));
    const double cw = d.cell_width, ch = d.cell_height, scale = d.scale;
    // Rows move in the image as whole lines of pixels only.
    const bool whole_pixel_rows = std::abs(ch * scale - std::round(ch * scale)) < 1e-6;

    std::array<QColor, 256> palette;
    int cols, rows;
    std::int64_t top;
    vt::Cursor cursor;
    // The start lies after the end and both rows are negative, so without a selection no row
    // matches below and the overlaid flag stays off.
    std::pair<CellPoint, CellPoint> selection{{-1, 0}, {-2, 0}};
    std::vector<int> drawn;
    QRegion changed;  // what shows differently from the last paint
    bool all;
    int scrolled = 0;
    {
        // Only the rows that changed are copied while the reader waits.
        std::lock_guard lock(d.mutex);
        vt::Terminal& term = *d.terminal;
        // Damage is taken and cleared under the same lock as the rows are read, so output that
        // comes later is marked for the next draw and not lost.
        const vt::Damage damage = term.damage();
        term.clear_damage();
        cols = term.cols();
        rows = term.rows();
        const std::int64_t history = d.history_rows();
        top = history - d.viewport;
        // The exchange stands first because || stops at the first true term; further back, the
        // stale flag could stay set and force another full redraw.
        all = d.stale.exchange(false) || !cache.valid || cache.image.size() != pixels ||
              cache.image.devicePixelRatio() != scale || static_cast<int>(cache.rows.size()) != rows ||
              d.viewport != 0 || cache.viewport != 0 || damage.all || (damage.scrolled != 0 && !whole_pixel_rows);
        if (!all) scrolled = damage.scrolled;
        cache.rows.resize(static_cast<std::size_t>(rows));
        // The cached rows move along with the screen: after scrolling by 2, what was row 2 is row
        // 0. The image gets the same shift further down, so rows and pixels keep matching.
        if (scrolled > 0) std::rotate(cache.rows.begin(), cache.rows.begin() + scrolled, cache.rows.end());
        if (scrolled < 0) std::rotate(cache.rows.begin(), cache.rows.end() + scrolled, cache.rows.end());
        for (int r = 0; r < rows; ++r) {
            // With 24 rows scrolled by 2, rows 22 and 23 have no earlier copy to reuse; scrolled
            // by -2, it is rows 0 and 1. They are read whether marked or not.
            const bool moved_in = r + scrolled < 0 || r + scrolled >= rows;
            if (!all && !moved_in && !damage.rows[static_cast<std::size_t>(r)]) continue;
            vt::DrawnRow& cached = cache.rows[static_cast<std::size_t>(r)];
            term.read_row(point_of(top + r, history), d.read);
            // Must come before the swap, while the cached row still holds what was last drawn.
            // After a scroll the slot may hold a different row, so there the whole image counts as
            // changed instead.
            if (!all && scrolled == 0) changed += d.changed_cells(r, cached, d.read);
            // The old row's buffers go to the scratch row, where the next read can use them again.
            std::swap(cached, d.read);
            drawn.push_back(r);
        }
        for (int i = 0; i < 256; ++i) {
            const auto index = static_cast<std::uint8_t>(i);
            // Colours changed in the terminal at run time win over the configured ones.
            if (term.palette_changed(index)) {
                const vt::Color set = term.palette_color(index);
                palette[static_cast<std::size_t>(i)] = QColor(set.r, set.g, set.b);
            } else {
                palette[static_cast<std::size_t>(i)] = qcolor(values.palette[static_cast<std::size_t>(i)]);
            }
        }
        cursor = term.cursor();
        // Done under the lock, since widening to words reads cells from the terminal.
        if (d.has_selection) selection = d.selection_range();
    }

    const QColor foreground = qcolor(values.foreground), opaque_background = qcolor(values.background);
    const QColor background = background_of(values);
    auto resolve = [&](const vt::Color& color, bool is_foreground) {
        switch (color.kind) {
        case vt::Color::Kind::DEFAULT: return is_foreground ? foreground : opaque_background;
        case vt::Color::Kind::PALETTE: return palette[color.index];
        case vt::Color::Kind::RGB: return QColor(color.r, color.g, color.b);
        }
        return foreground;
    };
    auto plain_pen = [&](const vt::Style& style) {
        CellPen pen;
        pen.fg = resolve(style.fg, true);
        pen.bg = resolve(style.bg, false);
        if (style.reverse) std::swap(pen.fg, pen.bg);
        pen.bold = style.bold;
        pen.italic = style.italic;
        pen.strike = style.strike;
        pen.underline = style.underline;
        return pen;
    };
    auto selected_pen = [&](const vt::Style& style) {
        CellPen pen = plain_pen(style);
        pen.bg = values.selection_background ? qcolor(*values.selection_background) : pen.fg;
        pen.fg = values.selection_foreground ? qcolor(*values.selection_foreground) : resolve(style.bg, false);
        return pen;
    };
    auto row_origin = [&](int r) { return QPointF(d.origin_x, d.origin_y + r * ch); };

    // The rows that changed, into the image: moved, then drawn anew.
    // Cells on whole device pixels are copied from tiles, which fill their rows' lines; the rest
    // is painted.
    const auto on_pixels = [&](double length) { return std::abs(length * scale - std::round(length * scale)) < 1e-6; };
    // Cells 8.5 units wide are 17 device pixels at scale 2 and can be tiled; at scale 1 they fall
    // between pixels and go to the painter.
    const bool tiled = whole_pixel_rows && on_pixels(cw) && on_pixels(d.origin_x) && on_pixels(d.origin_y);
    const int row_pixels = static_cast<int>(std::lround(ch * scale));
    const QPoint origin_pixels(static_cast<int>(std::lround(d.origin_x * scale)),
                               static_cast<int>(std::lround(d.origin_y * scale)));
    if (all) {
        if (cache.image.size() != pixels) cache.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        cache.image.setDevicePixelRatio(scale);
        if (tiled) {
            // Above and below the rows only.
            const QRgb fill = qPremultiply(background.rgba());
            const int rows_end = std::clamp(origin_pixels.y() + rows * row_pixels, 0, pixels.height());
            for (int line = 0; line < pixels.height(); ++line)
                if (line < origin_pixels.y() || line >= rows_end)
                    std::fill_n(reinterpret_cast<QRgb*>(cache.image.scanLine(line)), pixels.width(), fill);
        } else {
            cache.image.fill(background);
        }
    } else if (scrolled != 0) {
        // The rows that scrolled in still show old pixels after this; they are in the drawn list
        // and are painted over below.
        shift_rows(cache.image, origin_pixels.y(), rows * row_pixels, scrolled * row_pixels);
    }
    if (!drawn.empty()) {
        // Rows, or some of their columns, left to the painter.
        struct Painted {
            int row;
            std::vector<int> columns;  // none: the whole row
        };
        std::vector<Painted> painted;
        for (int r : drawn) {
            const vt::DrawnRow& row = cache.rows[static_cast<std::size_t>(r)];
            if (!tiled) {
                painted.push_back({r, {}});
                continue;
            }
            const int top_pixel = origin_pixels.y() + r * row_pixels;
            std::vector<int> others;
            // Columns that cannot be done from tiles come back in the last argument and are left
            // to the painter.
            d.row_painter.paint_tiles(cache.image, QPoint(origin_pixels.x(), top_pixel), row, plain_pen,
                                      opaque_background, background, others);
            if (!others.empty()) painted.push_back({r, std::move(others)});
        }
        // The painter is opened only if something is left for it, and after the tiles have written
        // to the image's pixels directly.
        if (!painted.empty()) {
            QPainter image_painter(&cache.image);
            const double width = pixels.width() / scale;
            for (const auto& [r, columns] : painted) {
                const vt::DrawnRow& row = cache.rows[static_cast<std::size_t>(r)];
                if (!columns.empty()) {
                    for (int col : columns)
                        d.row_painter.paint(image_painter, row_origin(r), row, col, col + 1, plain_pen,
                                            opaque_background);
                    continue;
                }
                if (!all) {
                    // Replaces the old pixels. Blended in the usual way, a see-through background
                    // would let the row's former text show through.
                    image_painter.setCompositionMode(QPainter::CompositionMode_Source);
                    image_painter.fillRect(QRectF(0, d.origin_y + r * ch, width, ch), background);
                    image_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                }
                d.row_painter.paint(image_painter, row_origin(r), row, 0, cols, plain_pen, opaque_background);
            }
        }
    }
    cache.valid = true;
    cache.viewport = d.viewport;

    painter.save();
    // Laid over what the window draws behind the terminal: a see-through background must not
    // clear the window's own translucent fill.
    const QRect image_rect(0, 0, static_cast<int>(pixels.width() / scale), static_cast<int>(pixels.height() / scale));
    // An opaque image shows the same either way; copied, it is not blended pixel by pixel.
    if (background.alpha() == 255) painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : region) {
        // The target is in logical units but the source in the image's pixels: at scale 2, x = 10
        // reads from pixel 20.
        const QRect shown = rect & image_rect;
        if (!shown.isEmpty())
            painter.drawImage(
                QRectF(shown), cache.image,
                QRectF(shown.x() * scale, shown.y() * scale, shown.width() * scale, shown.height() * scale));
    }
    // The region can reach past the image, for example where dividing the pixel size by the scale
    // was rounded down; that strip gets the plain background.
    for (const QRect& rect : region - QRegion(image_rect)) painter.fillRect(rect, background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // Over the rows: the selection, the cursor and the preedit text.
    const auto [sel_start, sel_end] = selection;
    for (int r = 0; r < rows; ++r) {
        const std::int64_t row = top + r;
        if (row < sel_start.row || row > sel_end.row) continue;
        // The end column is included in the selection but not in the range painted. From row 10,
        // column 5 to row 12, column 3, row 10 is painted from 5 to its end, row 11 in full, and
        // row 12 from 0 up to 4.
        const int from = row == sel_start.row ? sel_start.col : 0, to = row == sel_end.row ? sel_end.col + 1 : cols;
        d.row_painter.paint(painter, row_origin(r), cache.rows[static_cast<std::size_t>(r)], from, to, selected_pen,
                            std::nullopt);
    }
    // The cursor's row counts from the top of the active screen, which is the top of the view only
    // when not scrolled back.
    const bool show_cursor = cursor.visible && d.viewport == 0 && cursor.y < rows;
    if (show_cursor) {
        const QRectF rect(d.origin_x + cursor.x * cw, d.origin_y + cursor.y * ch, cw, ch);
        const QColor color = values.cursor_color ? qcolor(*values.cursor_color) : foreground;
        if (!d.focused) {
            painter.setPen(color);
            painter.setBrush(Qt::NoBrush);
            // Moved in by half a unit, so the outline of an unfocused cursor stays inside its
            // cell.
            painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        } else if (cursor.shape == vt::CursorShape::BAR) {
            painter.fillRect(QRectF(rect.left(), rect.top(), 2, ch), color);
        } else if (cursor.shape == vt::CursorShape::UNDERLINE) {
            painter.fillRect(QRectF(rect.left(), rect.bottom() - 2, cw, 2), color);
        } else {
            const CellPoint at{top + cursor.y, cursor.x};
            const bool selected = at >= sel_start && at <= sel_end;
            auto cursor_pen = [&](const vt::Style& style) {
                CellPen pen = selected ? selected_pen(style) : plain_pen(style);
                pen.bg = color;
                pen.fg = values.cursor_text ? qcolor(*values.cursor_text) : opaque_background;
                return pen;
            };
            // A block cursor is the cell painted a second time in the cursor's colours, which
            // keeps its character readable.
            d.row_painter.paint(painter, row_origin(cursor.y), cache.rows[cursor.y], cursor.x, cursor.x + 1, cursor_pen,
                                std::nullopt);
        }
    }
    // Does not depend on the cursor being visible, so text being composed shows even while a
    // program hides the cursor.
    if (!d.preedit.isEmpty() && cursor.y < rows) {
        const double x = d.origin_x + cursor.x * cw, y = d.origin_y + cursor.y * ch;
        const double width = cw * d.preedit.size();
        painter.fillRect(QRectF(x, y, width, ch), background);
        painter.setFont(d.font);
        painter.setPen(foreground);
        // drawText() places the baseline at the point given, hence the ascent.
        painter.drawText(QPointF(x, y + d.ascent), d.preedit);
        painter.fillRect(QRectF(x, y + d.ascent + 1, width, 1), foreground);
    }
    painter.restore();
    // What shows differently now: the changed cells, and the cursor where it moved or changed.
    const int cursor_row = show_cursor ? cursor.y : -1;
    if (all || scrolled != 0) {
        changed = QRegion(image_rect);
    } else if (cursor_row != cache.cursor_row || cursor.x != cache.cursor_col || cursor.shape != cache.cursor_shape) {
        if (cache.cursor_row >= 0) changed += d.cursor_cells(cache.cursor_row, cache.cursor_col, cols);
        if (show_cursor) changed += d.cursor_cells(cursor.y, cursor.x, cols);
    }
    // What changed that the view did not ask to have painted here, it is asked to repaint: output
    // that came after it asked, or all that a drawing it did not ask for (into an image of the
    // view, say) took from the damage, which the window would otherwise never show. A whole
    // drawing is asked for anyway while the whole view waits to be.
    const QRegion missed = all && d.whole ? QRegion() : changed - (region & d.asked);
    d.asked -= region;
    if (!missed.isEmpty() && d.view) {
        // Added to what was asked for, so the paint this leads to is not taken for one nobody
        // requested. The call is queued because a paint is still under way here.
        d.asked += missed;
        QMetaObject::invokeMethod(d.view, "updateRegion", Qt::QueuedConnection, Q_ARG(QRegion, missed),
                                  Q_ARG(bool, false));
    }
    // Records what is on view now. change() and the next draw() use it to repaint the place the
    // cursor leaves, with -1 meaning that none was shown.
    cache.cursor_row = cursor_row;
    cache.cursor_col = cursor.x;
    cache.cursor_shape = cursor.shape;
    // Makes the next change() ask for the whole view, so an overlay that has since moved or gone
    // leaves nothing behind.
    cache.overlaid = selection.first.row >= 0 || !d.preedit.isEmpty();
}

// The same alpha test by which draw() chooses between copying and blending, so the two agree.
bool Surface::opaque() const { return background_of(d_->config->values()).alpha() == 255; }

// Gives the rows on view, history included when scrolled back. Trailing spaces and blank rows at
// the bottom are dropped, but blank rows in between stay: "a  ", "", "b", "" becomes "a", an empty
// line and "b".
QString Surface::screenText() const {
    const Private& d = *d_;
    // Held over the whole loop, so that all rows come from the same moment.
    std::lock_guard lock(d.mutex);
    const std::int64_t top = d.history_rows() - d.viewport;
    QStringList lines;
    for (int r = 0; r < d.terminal->rows(); ++r) {
        QString line = d.row_text(top + r, nullptr);
        while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        lines << line;
    }
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

}  // namespace te
