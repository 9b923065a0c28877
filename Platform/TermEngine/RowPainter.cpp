/*
 * Draws terminal rows in two ways that share the font, the cell size and the faces. paint_tiles()
 * copies ASCII and blank cells as ready pixels from a cache of tiles, fills the rest of the row's
 * lines, and returns the columns it left out. paint() draws a range of columns through a QPainter,
 * backgrounds first and then text. The tiles depend on the font, the cell size and the device
 * scale, so set_font() and a change of scale throw them away.
 */
#include "Platform/TermEngine/RowPainter.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace te {
namespace {

// Leaves 0x21 to 0x7e, so `ch - 0x20` is 1 to 94 and stays inside the 95 entries of a face or of a
// pen's tiles. Index 0 is the space, which is_blank() catches instead.
bool is_ascii(const vt::DrawnCell& cell) {
    return cell.width == 1 && cell.marks == 0 && cell.ch > 0x20 && cell.ch < 0x7f;
}

bool is_blank(const vt::DrawnCell& cell) { return cell.ch == 0 || (cell.ch == U' ' && cell.marks == 0); }

}  // namespace

void RowPainter::set_font(const QFont& font, double cell_width, double cell_height, double ascent) {
    // The same font keeps its faces and tiles: a change of colours alone needs other tiles.
    if (font == font_ && cell_width == cell_width_ && cell_height == cell_height_ && ascent == ascent_) return;
    font_ = font;
    cell_width_ = cell_width;
    cell_height_ = cell_height;
    ascent_ = ascent;
    // Faces, tiles and pages all derive from the four values above and must go together: a slot
    // number left in tiles_ would point into pages that are gone.
    faces_ = {};
    tiles_.clear();
    pages_.clear();
    tile_count_ = 0;
}

RowPainter::Face& RowPainter::face(bool bold, bool italic) {
    // Four faces at most: 0 plain, 1 italic, 2 bold, 3 both. Each is built on first use and stays
    // in place until set_font() drops it.
    auto& face = faces_[(bold ? 2 : 0) + (italic ? 1 : 0)];
    if (!face) {
        QFont styled = font_;
        styled.setBold(bold);
        styled.setItalic(italic);
        face.emplace();
        face->raw = QRawFont::fromFont(styled);
        QString printable;
        for (char32_t c = 0x20; c < 0x7f; ++c) printable += QChar(static_cast<char16_t>(c));
        const QList<quint32> indexes = face->raw.glyphIndexesForString(printable);
        // Entries the font gives no index for stay 0, which the callers read as "not in this face"
        // and draw as text instead.
        for (qsizetype i = 0; i < std::min<qsizetype>(indexes.size(), 95); ++i)
            face->ascii[static_cast<std::size_t>(i)] = indexes[i];
    }
    return *face;
}

std::size_t RowPainter::TileKey::Hash::operator()(const TileKey& key) const {
    // Mixed well: colours differ in few bits, and the table's buckets take the low ones.
    auto mix = [](std::uint64_t x) {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ULL;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    };
    // The two colours fill the 64 bits without overlapping; the style joins in a second round, so
    // it too reaches the low bits.
    return mix(mix((std::uint64_t(key.fg) << 32) | key.bg) ^ key.style);
}

RowPainter::PenTiles& RowPainter::pen_tiles(const TileKey& key) {
    auto [found, added] = tiles_.try_emplace(key);
    // Only a new entry is filled, so slots already rendered survive. An unordered_map keeps its
    // elements in place when it grows, so paint_tiles() may hold the reference until tiles_ is
    // cleared.
    if (added) found->second.fill(-1);
    return found->second;
}

std::pair<const QImage*, QPoint> RowPainter::place(int slot) const {
    // Slots count along a page's rows, then down, then on to the next page. Slot 4226 is page 1
    // with 130 left over: column 2, row 2, so with tiles of 8 × 16 its pixel is (16, 32).
    const int at = slot % (PAGE_SIDE * PAGE_SIDE);
    return {&pages_[static_cast<std::size_t>(slot / (PAGE_SIDE * PAGE_SIDE))],
            QPoint(at % PAGE_SIDE * tile_width_, at / PAGE_SIDE * tile_height_)};
}

int RowPainter::render_tile(char32_t ch, const TileKey& key, const CellPen& pen, double scale) {
    const int slot = tile_count_++;
    const int page = slot / (PAGE_SIDE * PAGE_SIDE);
    // Pages outlive a round of giving up all slots, so a page may already exist here and is simply
    // drawn over.
    if (page >= static_cast<int>(pages_.size())) {
        pages_.reserve(PAGES);  // the painter and the callers hold pages by address
        pages_.emplace_back(tile_width_ * PAGE_SIDE, tile_height_ * PAGE_SIDE, QImage::Format_ARGB32_Premultiplied);
        pages_.back().setDevicePixelRatio(scale);
    }
    if (painted_page_ != page) {
        // The old painter has to end before the next begins. One painter is kept for all new tiles
        // on a page, as starting one for each tile would cost more than the tile.
        page_painter_.reset();
        page_painter_.emplace(&pages_[static_cast<std::size_t>(page)]);
        painted_page_ = page;
    }
    const QPoint pixel = place(slot).second;
    QPainter& painter = *page_painter_;
    // The page carries the scale as its pixel ratio, so the painter works in logical units: the
    // pixel position is divided by the scale to land on whole device pixels.
    const QPointF origin(pixel.x() / scale, pixel.y() / scale);
    // Source mode replaces whatever the page holds, be it unset memory or an earlier tile, and
    // keeps a translucent background as it is instead of blending it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(origin, QSizeF(cell_width_, cell_height_)), QColor::fromRgba(qUnpremultiply(key.bg)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (ch != U' ') {
        Face& styled = face(pen.bold, pen.italic);
        const quint32 glyph = styled.ascii[ch - 0x20];
        painter.setPen(pen.fg);
        if (glyph != 0) {
            QGlyphRun run;
            run.setRawFont(styled.raw);
            run.setGlyphIndexes({glyph});
            run.setPositions({QPointF(0, 0)});
            painter.drawGlyphRun(origin + QPointF(0, ascent_), run);
        } else {
            // The face lacks this character. drawText() goes through Qt's font fallback, which a
            // glyph run on one raw font does not have.
            QFont font = font_;
            font.setBold(pen.bold);
            font.setItalic(pen.italic);
            painter.setFont(font);
            painter.drawText(origin + QPointF(0, ascent_), QString(QChar(static_cast<char16_t>(ch))));
        }
    }
    decorate(painter, pen, origin.x(), origin.y(), cell_width_);
    return slot;
}

void RowPainter::paint_tiles(QImage& image, QPoint origin, const vt::DrawnRow& row, const PenOf& pen_of,
                             const QColor& painted, const QColor& fill, std::vector<int>& others) {
    const double scale = image.devicePixelRatio();
    // Tiles are whole device pixels wide: a cell of 8.4 at scale 1.5 is 12.6 pixels and becomes
    // 13. Columns here are spaced by this rounded width.
    const int width = static_cast<int>(std::lround(cell_width_ * scale));
    const int height = static_cast<int>(std::lround(cell_height_ * scale));
    if (!pages_.empty() &&
        (pages_.front().devicePixelRatio() != scale || width != tile_width_ || height != tile_height_)) {
        tiles_.clear();
        pages_.clear();
        tile_count_ = 0;
    }
    tile_width_ = width;
    tile_height_ = height;
    // The fill is written straight into the image's memory, so it must be premultiplied already.
    // The image has to hold 32-bit premultiplied pixels, as the pages do.
    const QRgb fill_rgb = qPremultiply(fill.rgba());
    uchar* const bits = image.bits();
    const qsizetype line_bytes = image.bytesPerLine();
    const int first_line = std::max(0, origin.y()), end_line = std::min(image.height(), origin.y() + height);
    const bool row_inside = origin.y() >= 0 && origin.y() + height <= image.height();
    // Pixels that show the fill, from `fill_from` to the next tile: filled when it comes.
    int fill_from = 0;
    auto fill_to = [&](int to) {
        const int from = std::clamp(fill_from, 0, image.width());
        to = std::clamp(to, 0, image.width());
        if (from < to)
            for (int line = first_line; line < end_line; ++line)
                std::fill_n(reinterpret_cast<QRgb*>(bits + line * line_bytes) + from, to - from, fill_rgb);
        fill_from = -1;
    };
    // The pen of the last style seen, and its tiles: a run of one style looks up nothing.
    const vt::Style* style = nullptr;
    CellPen pen;
    TileKey key{};
    bool on_fill = false;
    PenTiles* tiles = nullptr;
    for (int col = 0; col < static_cast<int>(row.cells.size()); ++col) {
        const vt::DrawnCell& cell = row.cells[static_cast<std::size_t>(col)];
        // The second half of a wide character. The first half has opened a fill span already,
        // which runs on across this column.
        if (cell.width == 0) continue;
        const int x = origin.x() + col * width;
        const bool blank = is_blank(cell);
        if (!blank && !is_ascii(cell)) {
            // The column still gets the fill, so that paint() can later draw over it.
            others.push_back(col);
            if (fill_from < 0) fill_from = x;
            continue;
        }
        if (!style || !(cell.style == *style)) {
            style = &cell.style;
            pen = pen_of(cell.style);
            on_fill = pen.bg == painted;
            // Looked up only when a cell needs a tile, so a stretch of blanks in the fill adds no
            // entry to the table.
            tiles = nullptr;
        }
        // A blank on the row's own background, or a cell the image cuts: the fill.
        if ((blank && on_fill && !pen.underline && !pen.strike) || !row_inside || x < 0 || x + width > image.width()) {
            if (fill_from < 0) fill_from = x;
            continue;
        }
        if (fill_from >= 0) fill_to(x);
        if (!tiles) {
            // Cells on the row's background take the fill's colour into their key, so a new fill
            // leads to new tiles. The style packs the flags in the low three bits and the
            // underline above them: bold with underline 2 is 1 + 16 = 17.
            key = {pen.fg.rgba(), on_fill ? fill_rgb : qPremultiply(pen.bg.rgba()),
                   static_cast<std::uint8_t>((pen.bold ? 1 : 0) | (pen.italic ? 2 : 0) | (pen.strike ? 4 : 0) |
                                             (pen.underline << 3))};
            tiles = &pen_tiles(key);
        }
        const char32_t ch = blank ? U' ' : cell.ch;
        int slot = (*tiles)[ch - 0x20];
        if (slot < 0) {
            if (tile_count_ >= PAGES * PAGE_SIDE * PAGE_SIDE) {
                // Every slot is taken: all are given up, and drawn again as needed.
                page_painter_.reset();
                // The copies already made in the image stay as they are. Clearing tiles_ leaves
                // `tiles` dangling, hence the new lookup; the pages are kept and written again
                // from slot 0.
                painted_page_ = -1;
                tiles_.clear();
                tile_count_ = 0;
                tiles = &pen_tiles(key);
            }
            slot = render_tile(ch, key, pen, scale);
            (*tiles)[ch - 0x20] = slot;
        }
        const auto [page, at] = place(slot);
        const auto bytes = static_cast<std::size_t>(width) * 4;
        uchar* to = bits + origin.y() * line_bytes + static_cast<qsizetype>(x) * 4;
        const qsizetype page_line = page->bytesPerLine();
        const uchar* from = page->constBits() + at.y() * page_line + static_cast<qsizetype>(at.x()) * 4;
        // Copied without clipping: the checks on row_inside and x above are what keep these writes
        // inside the image.
        for (int line = 0; line < height; ++line, to += line_bytes, from += page_line) std::memcpy(to, from, bytes);
    }
    if (fill_from < 0) fill_from = origin.x() + static_cast<int>(row.cells.size()) * width;
    fill_to(image.width());
    // A painter must not outlive its page, and set_font() or the next call may drop the pages.
    page_painter_.reset();
    painted_page_ = -1;
}

void RowPainter::decorate(QPainter& painter, const CellPen& pen, double x, double y, double width) const {
    // Measured from the baseline, one unit below it. An underline of 2 is drawn as one thicker
    // line, other values as a thin one.
    if (pen.underline) painter.fillRect(QRectF(x, y + ascent_ + 1, width, pen.underline == 2 ? 2 : 1), pen.fg);
    if (pen.strike) painter.fillRect(QRectF(x, y + cell_height_ / 2, width, 1), pen.fg);
}

void RowPainter::paint(QPainter& painter, QPointF origin, const vt::DrawnRow& row, int from, int to,
                       const PenOf& pen_of, const std::optional<QColor>& painted) {
    const auto& cells = row.cells;
    to = std::min(to, static_cast<int>(cells.size()));
    from = std::max(from, 0);
    if (from >= to) return;
    const double cw = cell_width_, y = origin.y();
    auto x_of = [&](int col) { return origin.x() + col * cw; };

    struct Shown {
        int col;
        CellPen pen;
    };
    // The visible cells with their pens resolved. Halves of width 0 are left out, so neighbours in
    // this list may be two columns apart.
    std::vector<Shown> shown;
    shown.reserve(static_cast<std::size_t>(to - from));
    const vt::Style* style = nullptr;
    CellPen pen;
    for (int col = from; col < to; ++col) {
        const vt::DrawnCell& cell = cells[static_cast<std::size_t>(col)];
        if (cell.width == 0) continue;
        if (!style || !(cell.style == *style)) {
            style = &cell.style;
            pen = pen_of(cell.style);
        }
        shown.push_back({col, pen});
    }
    auto end_of = [&](const Shown& item) {
        return item.col + std::max<int>(1, cells[static_cast<std::size_t>(item.col)].width);
    };

    // Backgrounds first, one rectangle for each run of a colour.
    for (std::size_t i = 0; i < shown.size();) {
        // All backgrounds are drawn before any text, so a glyph reaching over its cell's edge is
        // not cut off by its neighbour's background. The rectangle ends at the last cell's full
        // width, which takes in the second half of a wide character.
        std::size_t end = i + 1;
        while (end < shown.size() && shown[end].pen.bg == shown[i].pen.bg) ++end;
        if (!painted || shown[i].pen.bg != *painted)
            painter.fillRect(QRectF(x_of(shown[i].col), y, (end_of(shown[end - 1]) - shown[i].col) * cw, cell_height_),
                             shown[i].pen.bg);
        i = end;
    }

    // The marks of the cells before `from`, to find each cell's own.
    std::size_t marks = 0;
    // row.marks holds the marks of all cells in one string, and a cell knows only its count. Cells
    // with 0, 2 and 1 marks therefore start at 0, 0 and 2.
    for (int col = 0; col < from; ++col) marks += cells[static_cast<std::size_t>(col)].marks;
    std::vector<std::size_t> marks_at(cells.size() + 1, 0);
    for (int col = from; col < to; ++col) {
        marks_at[static_cast<std::size_t>(col)] = marks;
        marks += cells[static_cast<std::size_t>(col)].marks;
    }

    QFont font = font_;
    bool font_set = false;
    QColor ink;
    auto use = [&](const CellPen& pen) {
        // The painter arrives with a font and pen of its own, so the first call sets both; later
        // calls touch only what changed.
        if (!font_set || font.bold() != pen.bold || font.italic() != pen.italic) {
            font.setBold(pen.bold);
            font.setItalic(pen.italic);
            painter.setFont(font);
            font_set = true;
        }
        if (pen.fg != ink || !ink.isValid()) {
            ink = pen.fg;
            painter.setPen(ink);
        }
    };

    std::size_t run_begin = 0, run_end = 0;  // indexes into `shown` of an ASCII run in one pen
    auto flush = [&] {
        if (run_begin == run_end) return;
        const CellPen& pen = shown[run_begin].pen;
        const int start = shown[run_begin].col, stop = end_of(shown[run_end - 1]);
        use(pen);
        const double x = x_of(start);
        Face& styled = face(pen.bold, pen.italic);
        // The cells of a run are all one column wide and adjacent, so columns and glyphs
        // correspond one to one.
        glyphs_.resize(static_cast<qsizetype>(stop - start));
        positions_.resize(glyphs_.size());
        bool found = true;
        for (int col = start; col < stop; ++col) {
            const quint32 glyph = styled.ascii[cells[static_cast<std::size_t>(col)].ch - 0x20];
            found = found && glyph != 0;
            glyphs_[col - start] = glyph;
            // Each glyph is placed at its column, not by the font's own advance, so a long run
            // cannot drift off the grid.
            positions_[col - start] = QPointF((col - start) * cw, 0);
        }
        if (found) {
            QGlyphRun run;
            run.setRawFont(styled.raw);
            run.setGlyphIndexes(glyphs_);
            run.setPositions(positions_);
            painter.drawGlyphRun(QPointF(x, y + ascent_), run);
        } else {
            // One missing glyph sends the whole run through drawText(), which can fall back to
            // other fonts.
            QString text;
            for (int col = start; col < stop; ++col)
                text += QChar(static_cast<char16_t>(cells[static_cast<std::size_t>(col)].ch));
            painter.drawText(QPointF(x, y + ascent_), text);
        }
        decorate(painter, pen, x, y, (stop - start) * cw);
        run_begin = run_end;
    };

    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Shown& item = shown[i];
        const vt::DrawnCell& cell = cells[static_cast<std::size_t>(item.col)];
        const double x = x_of(item.col);
        const double width = cw * std::max<int>(1, cell.width);
        if (is_ascii(cell)) {
            // Runs of cells next to each other in one pen; blanks between end them.
            if (run_begin != run_end && (!(item.pen == shown[run_begin].pen) || shown[run_end - 1].col + 1 != item.col))
                flush();
            if (run_begin == run_end) run_begin = run_end = i;
            run_end = i + 1;
            continue;
        }
        // Any other cell ends the run. Setting both ends to i + 1 leaves it empty, so the next
        // ASCII cell starts a new one.
        flush();
        run_begin = run_end = i + 1;
        if (is_blank(cell)) {
            if (item.pen.underline || item.pen.strike) decorate(painter, item.pen, x, y, width);
            continue;
        }
        use(item.pen);
        // The character and its marks go in one string, so that they are shaped together as one
        // glyph cluster.
        std::u32string text(1, cell.ch);
        text.append(row.marks, marks_at[static_cast<std::size_t>(item.col)], cell.marks);
        painter.drawText(QPointF(x, y + ascent_), QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())));
        decorate(painter, item.pen, x, y, width);
    }
    // A run that reaches the last column has nothing after it to end it.
    flush();
}

}  // namespace te
