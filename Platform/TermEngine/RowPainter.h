#pragma once

// Paints the cells of a row: each run of one background as one rectangle, each run of ASCII
// in one pen as one glyph run, other cells one by one.

#include "vt/terminal.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QPainter;

namespace te {

struct CellPen {
    QColor fg, bg;
    bool bold = false, italic = false, strike = false;
    std::uint8_t underline = 0;
    bool operator==(const CellPen&) const = default;
};

using PenOf = std::function<CellPen(const vt::DrawnCell&)>;

class RowPainter {
public:
    // The font, each character advancing one cell; `ascent` is the baseline below a cell's top.
    void set_font(const QFont& font, double cell_width, double cell_height, double ascent);

    // Paints columns [from, to) of the row whose column 0 starts at `origin` (its top left).
    // Backgrounds of the colour `painted` are left as they are, already there.
    void paint(QPainter& painter, QPointF origin, const vt::DrawnRow& row, int from, int to, const PenOf& pen_of,
               const std::optional<QColor>& painted);

private:
    // A face with the glyphs of printable ASCII, looked up once.
    struct Face {
        QRawFont raw;
        std::array<quint32, 95> ascii{};
        bool complete = false;  // every ASCII glyph is in the face
    };
    Face& face(bool bold, bool italic);
    void decorate(QPainter& painter, const CellPen& pen, double x, double y, double width) const;

    QFont font_;
    double cell_width_ = 8, cell_height_ = 16, ascent_ = 12;
    std::array<std::optional<Face>, 4> faces_;
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
};

}  // namespace te
