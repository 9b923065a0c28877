#pragma once

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QTextLayout>

#include <optional>
#include <unordered_map>
#include <vector>

// Lays a document of unwrapped lines in one font (code) out as its lines are drawn or asked
// about, so that a long text costs what is in sight. Every block is one line, one line high;
// the document's width is reckoned from its characters' advances, one pass without shaping.
// A line is shaped in pieces of a few thousand characters' work of laying out (fewer of tabs or
// emoji, which cost more), and only the pieces in sight.
class CodeLinesLayout final : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    explicit CodeLinesLayout(QTextDocument* document);
    ~CodeLinesLayout() override;

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Where the character at the position is drawn: one point wide, a line high.
    QRectF characterRect(int position) const;
    // How many pieces of lines were shaped since the text was last changed, and their work.
    int shapedPieces() const { return shapedPieces_; }
    qsizetype shapedWork() const { return shapedWork_; }

    // The work after which a piece of a line ends, in plain characters (`CostlyLines::work`).
    static constexpr int pieceWork = 2048;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    // Where a piece of a line starts: its first character in the block and its left edge.
    struct Piece {
        int start;
        qreal x;
    };
    // Value-initialised: all none.
    struct Measures {
        qreal left;
        qreal top;
        qreal right;
        qreal bottom;
        qreal lineHeight;
        qreal widest;
        int lines;
        // The pieces of every line longer than one piece, by block number.
        std::unordered_map<int, std::vector<Piece>> longLines;
    };
    const Measures& measures() const;
    const std::vector<Piece>& piecesOf(const QTextBlock& block) const;
    // The piece of the block's line that holds the character at the offset into the block.
    size_t pieceAt(const std::vector<Piece>& pieces, int offset) const;
    size_t pieceAtX(const std::vector<Piece>& pieces, qreal x) const;
    // The piece shaped, with its text's colours, as one line at its own origin.
    const QTextLayout& shaped(const QTextBlock& block, const std::vector<Piece>& pieces, size_t piece) const;
    int lineAt(qreal y) const;

    mutable std::optional<Measures> measures_;
    mutable QCache<quint64, QTextLayout> shaped_;
    mutable int shapedPieces_ = 0;
    mutable qsizetype shapedWork_ = 0;
};
