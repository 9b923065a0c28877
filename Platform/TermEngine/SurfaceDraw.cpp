#include "Platform/TermEngine.h"

#include "Platform/TermEngine/SurfacePrivate.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRegion>

namespace te {
namespace {

// Characters that end a word for a double click, besides spaces.
constexpr std::u32string_view WORD_BREAKS = U"'\"│`|:;,()[]{}<>$\t";

QColor qcolor(ColorRGB c) { return QColor(c.r, c.g, c.b); }

QString cell_text(const vt::Cell& cell) {
    return QString::fromUcs4(cell.text.data(), static_cast<qsizetype>(cell.text.size()));
}

// Cells whose glyphs the monospace font surely has at one cell's advance, drawn in runs.
bool runs_well(const vt::Cell& cell) {
    return cell.width == 1 && cell.text.size() == 1 && cell.text.front() >= 0x20 && cell.text.front() < 0x7f;
}

struct Pen {
    QColor fg, bg;
    bool bold = false, italic = false, strike = false;
    std::uint8_t underline = 0;
    bool operator==(const Pen&) const = default;
};

}  // namespace

std::int64_t Surface::Private::history_rows() const { return static_cast<std::int64_t>(terminal->scrollback_rows()); }

std::optional<vt::Cell> Surface::Private::cell(const CellPoint& point) const {
    const std::int64_t history = history_rows();
    if (point.row < 0 || point.col < 0) return std::nullopt;
    vt::Point at;
    at.x = static_cast<std::uint16_t>(point.col);
    if (point.row < history) {
        at.tag = vt::PointTag::HISTORY;
        at.y = static_cast<std::uint32_t>(point.row);
    } else {
        at.tag = vt::PointTag::ACTIVE;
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
    CellPoint start = std::min(anchor, head), end = std::max(anchor, head);
    const int last = terminal->cols() - 1;
    if (select_by == SelectBy::LINE) {
        start.col = 0;
        end.col = last;
    } else if (select_by == SelectBy::WORD) {
        auto word = [this](const CellPoint& p) {
            auto c = cell(p);
            return c && !c->text.empty() && c->text.front() != U' ' &&
                   WORD_BREAKS.find(c->text.front()) == std::u32string_view::npos;
        };
        if (word(start))
            while (start.col > 0 && word({start.row, start.col - 1})) --start.col;
        if (word(end))
            while (end.col < last && word({end.row, end.col + 1})) ++end.col;
    }
    return {start, end};
}

std::string Surface::Private::selection_text() const {
    const auto [start, end] = selection_range();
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
        if (!c || c->width == 0) continue;
        const QString part = c->text.empty() ? QStringLiteral(" ") : cell_text(*c);
        text += part;
        if (columns) columns->insert(columns->end(), static_cast<std::size_t>(part.size()), col);
    }
    return text;
}

QString Surface::Private::link_at(const CellPoint& point) const {
    const auto c = cell(point);
    if (!c) return {};
    if (!c->hyperlink.empty()) return QString::fromStdString(c->hyperlink);
    if (!app->matcher) return {};
    std::vector<int> columns;
    const QString text = row_text(point.row, &columns);
    for (const LinkMatch& match : app->matcher(text)) {
        if (match.start < 0 || match.length <= 0 || match.start + match.length > static_cast<int>(columns.size()))
            continue;
        const int first = columns[static_cast<std::size_t>(match.start)];
        const int last = columns[static_cast<std::size_t>(match.start + match.length - 1)];
        if (point.col >= first && point.col <= last) return match.url;
    }
    return {};
}

void Surface::draw(QPainter& painter, const QRegion& region) {
    Private& d = *d_;
    const ConfigValues& values = d.config->values();
    const QRect bounds = region.boundingRect();
    std::lock_guard lock(d.mutex);
    vt::Terminal& term = *d.terminal;

    auto resolve = [&](const vt::Color& color, bool foreground) {
        switch (color.kind) {
        case vt::Color::Kind::DEFAULT: return qcolor(foreground ? values.foreground : values.background);
        case vt::Color::Kind::PALETTE:
            if (term.palette_changed(color.index)) {
                const vt::Color set = term.palette_color(color.index);
                return QColor(set.r, set.g, set.b);
            }
            return qcolor(values.palette[color.index]);
        case vt::Color::Kind::RGB: return QColor(color.r, color.g, color.b);
        }
        return qcolor(values.foreground);
    };

    const QColor opaque_background = qcolor(values.background);
    QColor background = opaque_background;
    background.setAlphaF(static_cast<float>(values.background_opacity));
    painter.save();
    // Laid over what the window draws behind the terminal: a see-through background must not
    // clear the window's own translucent fill.
    painter.fillRect(bounds, background);

    const int cols = term.cols(), rows = term.rows();
    const std::int64_t top = d.history_rows() - d.viewport;
    const auto [sel_start, sel_end] =
        d.has_selection ? d.selection_range() : std::pair<CellPoint, CellPoint>{{-1, 0}, {-2, 0}};
    const vt::Cursor cursor = term.cursor();
    const bool show_cursor = cursor.visible && d.viewport == 0;

    QFont font = d.font;
    const double cw = d.cell_width, ch = d.cell_height;
    const int first_row = std::max(0, static_cast<int>((bounds.top() - d.origin_y) / ch));
    const int last_row = std::min(rows - 1, static_cast<int>((bounds.bottom() - d.origin_y) / ch) + 1);

    auto pen_of = [&](const vt::Cell& c, const CellPoint& at) {
        Pen pen;
        pen.fg = resolve(c.style.fg, true);
        pen.bg = resolve(c.style.bg, false);
        if (c.style.reverse) std::swap(pen.fg, pen.bg);
        if (at >= sel_start && at <= sel_end) {
            pen.bg = values.selection_background ? qcolor(*values.selection_background) : pen.fg;
            pen.fg = values.selection_foreground ? qcolor(*values.selection_foreground) : resolve(c.style.bg, false);
        }
        if (show_cursor && d.focused && cursor.shape == vt::CursorShape::BLOCK && at.row == top + cursor.y &&
            at.col == cursor.x) {
            pen.bg = values.cursor_color ? qcolor(*values.cursor_color) : qcolor(values.foreground);
            pen.fg = values.cursor_text ? qcolor(*values.cursor_text) : qcolor(values.background);
        }
        pen.bold = c.style.bold;
        pen.italic = c.style.italic;
        pen.strike = c.style.strike;
        pen.underline = c.style.underline;
        return pen;
    };
    // Changing the painter's font and pen costs; most runs keep them.
    painter.setFont(font);
    QColor ink;
    auto use_font = [&](const Pen& pen) {
        if (font.bold() != pen.bold || font.italic() != pen.italic) {
            font.setBold(pen.bold);
            font.setItalic(pen.italic);
            painter.setFont(font);
        }
        if (pen.fg != ink) {
            ink = pen.fg;
            painter.setPen(ink);
        }
    };
    auto decorate = [&](const Pen& pen, double x, double y, double width) {
        if (pen.underline) painter.fillRect(QRectF(x, y + d.ascent + 1, width, pen.underline == 2 ? 2 : 1), pen.fg);
        if (pen.strike) painter.fillRect(QRectF(x, y + ch / 2, width, 1), pen.fg);
    };

    auto raw_font = [&](const Pen& pen) -> const QRawFont& {
        auto& face = d.raw_fonts[(pen.bold ? 2 : 0) + (pen.italic ? 1 : 0)];
        if (!face) {
            QFont styled = d.font;
            styled.setBold(pen.bold);
            styled.setItalic(pen.italic);
            face = QRawFont::fromFont(styled);
        }
        return *face;
    };
    struct Shown {
        vt::Cell cell;
        Pen pen;
        int col;
    };
    std::vector<Shown> shown;
    for (int r = first_row; r <= last_row; ++r) {
        const std::int64_t row = top + r;
        const double y = d.origin_y + r * ch;
        shown.clear();
        for (int col = 0; col < cols; ++col) {
            auto c = d.cell({row, col});
            if (!c || c->width == 0) continue;
            const Pen pen = pen_of(*c, {row, col});
            shown.push_back({std::move(*c), pen, col});
        }
        // Backgrounds first, one rectangle for each run of a colour.
        for (std::size_t i = 0; i < shown.size();) {
            std::size_t end = i + 1;
            while (end < shown.size() && shown[end].pen.bg == shown[i].pen.bg) ++end;
            const Shown& last = shown[end - 1];
            const int end_col = last.col + std::max<int>(1, last.cell.width);
            if (shown[i].pen.bg != opaque_background)
                painter.fillRect(QRectF(d.origin_x + shown[i].col * cw, y, (end_col - shown[i].col) * cw, ch),
                                 shown[i].pen.bg);
            i = end;
        }
        QString run;
        Pen run_pen;
        int run_start = 0;
        auto flush = [&](int end_col) {
            if (run.isEmpty()) return;
            use_font(run_pen);
            const double x = d.origin_x + run_start * cw;
            // ASCII needs no shaping: its glyphs go straight to their cells.
            const QRawFont& raw = raw_font(run_pen);
            QGlyphRun glyphs;
            glyphs.setRawFont(raw);
            const QList<quint32> indexes = raw.glyphIndexesForString(run);
            if (indexes.contains(0u)) {
                painter.drawText(QPointF(x, y + d.ascent), run);
            } else {
                QList<QPointF> positions(indexes.size());
                for (qsizetype i = 0; i < positions.size(); ++i) positions[i] = QPointF(i * cw, 0);
                glyphs.setGlyphIndexes(indexes);
                glyphs.setPositions(positions);
                painter.drawGlyphRun(QPointF(x, y + d.ascent), glyphs);
            }
            decorate(run_pen, x, y, (end_col - run_start) * cw);
            run.clear();
        };
        for (const Shown& item : shown) {
            const vt::Cell* c = &item.cell;
            const Pen& pen = item.pen;
            const int col = item.col;
            const double x = d.origin_x + col * cw;
            const double width = cw * std::max<int>(1, c->width);
            if (c->text.empty() || c->text.front() == U' ') {
                flush(col);
                if (pen.underline || pen.strike) decorate(pen, x, y, width);
                continue;
            }
            if (runs_well(*c)) {
                if (!run.isEmpty() && !(pen == run_pen)) flush(col);
                if (run.isEmpty()) {
                    run_start = col;
                    run_pen = pen;
                }
                run += cell_text(*c);
                continue;
            }
            flush(col);
            use_font(pen);
            painter.drawText(QPointF(x, y + d.ascent), cell_text(*c));
            decorate(pen, x, y, width);
        }
        flush(cols);
    }

    if (show_cursor && cursor.y < rows) {
        const QRectF rect(d.origin_x + cursor.x * cw, d.origin_y + cursor.y * ch, cw, ch);
        const QColor color = values.cursor_color ? qcolor(*values.cursor_color) : qcolor(values.foreground);
        if (!d.focused) {
            painter.setPen(color);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        } else if (cursor.shape == vt::CursorShape::BAR) {
            painter.fillRect(QRectF(rect.left(), rect.top(), 2, ch), color);
        } else if (cursor.shape == vt::CursorShape::UNDERLINE) {
            painter.fillRect(QRectF(rect.left(), rect.bottom() - 2, cw, 2), color);
        }
    }
    if (!d.preedit.isEmpty() && cursor.y < rows) {
        const double x = d.origin_x + cursor.x * cw, y = d.origin_y + cursor.y * ch;
        const double width = cw * d.preedit.size();
        painter.fillRect(QRectF(x, y, width, ch), background);
        painter.setFont(d.font);
        painter.setPen(qcolor(values.foreground));
        painter.drawText(QPointF(x, y + d.ascent), d.preedit);
        painter.fillRect(QRectF(x, y + d.ascent + 1, width, 1), qcolor(values.foreground));
    }
    painter.restore();
}

QString Surface::screenText() const {
    const Private& d = *d_;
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
