#pragma once

// Paints the cells of a row: each run of one background as one rectangle, each run of ASCII
// in one pen as one glyph run, other cells one by one; or, into the screen's image, cells of
// ASCII as copies of tiles rendered once.

#include "vt/terminal.h"

#include <QColor>
#include <QImage>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace te {

struct CellPen {
    QColor fg, bg;
    bool bold = false, italic = false, strike = false;
    std::uint8_t underline = 0;
    bool operator==(const CellPen&) const = default;
};

// A cell's pen follows from its style alone, so a run of one style asks once.
using PenOf = std::function<CellPen(const vt::Style&)>;

class RowPainter {
public:
    // The font, each character advancing one cell; `ascent` is the baseline below a cell's top.
    void set_font(const QFont& font, double cell_width, double cell_height, double ascent);

    // Paints columns [from, to) of the row whose column 0 starts at `origin` (its top left).
    // Backgrounds of the colour `painted` are left as they are, already there.
    void paint(QPainter& painter, QPointF origin, const vt::DrawnRow& row, int from, int to, const PenOf& pen_of,
               const std::optional<QColor>& painted);
    // Paints the lines of a row across an image of the screen at whole device pixels: printable
    // ASCII and blank cells as tiles rendered once per character and pen, then copied; the rest
    // of the lines as `fill`, and the columns left to paint() go into `others`. A cell whose
    // background is `painted` shows `fill` there.
    void paint_tiles(QImage& image, QPoint origin, const vt::DrawnRow& row, const PenOf& pen_of, const QColor& painted,
                     const QColor& fill, std::vector<int>& others);

private:
    // A face with the glyphs of printable ASCII, looked up once. No member initialisers: clang
    // judges an optional of a nested struct that has them not default-constructible; emplace()
    // value-initialises, so the glyphs start at zero and complete at false.
    struct Face {
        QRawFont raw;
        std::array<quint32, 95> ascii;
        bool complete;  // every ASCII glyph is in the face
    };
    Face& face(bool bold, bool italic);
    // A pen as a tile shows it: the colours as they are in the image, and the style's bits.
    struct TileKey {
        QRgb fg, bg;
        std::uint8_t style;
        bool operator==(const TileKey&) const = default;
        struct Hash {
            std::size_t operator()(const TileKey& key) const;
        };
    };
    // The slots of one pen's tiles, by character from the space to '~'; -1 for not rendered.
    using PenTiles = std::array<int, 95>;
    // Tiles live on pages of 64 × 64 cells, made as they are first needed; when all are
    // taken, they are all given up and drawn again as needed.
    static constexpr int PAGE_SIDE = 64, PAGES = 4;
    PenTiles& pen_tiles(const TileKey& key);
    // The page and the pixel of a slot.
    std::pair<const QImage*, QPoint> place(int slot) const;
    // Renders the character in the pen into a new slot.
    int render_tile(char32_t ch, const TileKey& key, const CellPen& pen, double scale);
    void decorate(QPainter& painter, const CellPen& pen, double x, double y, double width) const;

    QFont font_;
    double cell_width_ = 8, cell_height_ = 16, ascent_ = 12;
    std::array<std::optional<Face>, 4> faces_;
    // At one scale, of one font.
    std::vector<QImage> pages_;
    std::unordered_map<TileKey, PenTiles, TileKey::Hash> tiles_;
    int tile_count_ = 0;
    int tile_width_ = 0, tile_height_ = 0;  // device pixels
    std::optional<QPainter> page_painter_;  // on the page being drawn on, during paint_tiles()
    int painted_page_ = -1;
    QList<quint32> glyphs_;
    QList<QPointF> positions_;
};

}  // namespace te
