/*
 * Lays out each block as one unwrapped line of equal height, so a line's top follows from its
 * number alone. A single pass over the raw text sums character advances, which gives the
 * document's width and cuts long lines into pieces, each with a start and a left edge. Drawing,
 * hit testing and character lookup share those measures and shape a piece through one bounded
 * cache when they first need it. Both the measures and the shaped pieces last until the document
 * changes, and are then rebuilt on demand.
 */
#include "TolvaUI/Chat/CodeLinesLayout.h"

#include "TolvaCore/CostlyLines.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <array>
#include <cmath>

namespace {

// Shaped pieces kept for drawing again: a few screens of them.
constexpr int keptPieces = 512;

// Wider than any piece of a line: a line laid out this wide never breaks.
constexpr qreal unbounded = 1e7;

// How far a character moves the pen, one lookup per character after its first.
class Advances {
public:
    // Minus one marks an ASCII character not yet measured; a known advance is zero or more, so
    // zero still counts as measured.
    explicit Advances(const QFont& font) : metrics_(font) { ascii_.fill(-1); }

    qreal of(char32_t character) {
        if (character < ascii_.size()) {
            qreal& known = ascii_[character];
            if (known < 0) known = measure(character);
            return known;
        }
        const auto known = others_.constFind(character);
        if (known != others_.cend()) return *known;
        return *others_.insert(character, measure(character));
    }

private:
    qreal measure(char32_t character) const { return metrics_.horizontalAdvance(QString::fromUcs4(&character, 1)); }

    QFontMetricsF metrics_;
    std::array<qreal, 128> ascii_;
    QHash<char32_t, qreal> others_;
};

// Where a piece of the given work may end: never inside a character's pair of code units, and
// not before a mark that belongs to the character ahead of it unless the marks run on for
// another piece's work.
bool mayEndPiece(const QString& text, qsizetype at, qsizetype work) {
    // A cut needs 2048 of work behind it, and a line's end starts no piece. A run of combining
    // marks holds the cut back only until the work reaches 4096, so a line made of nothing but
    // marks is still divided.
    if (work < CodeLinesLayout::pieceWork || at >= text.size() || text[at].isLowSurrogate()) return false;
    return !text[at].isMark() || work >= 2 * CodeLinesLayout::pieceWork;
}

// The block number fills the upper 32 bits and the piece the lower, so block 3, piece 2 gives
// 0x300000002 and no two pieces share a key.
quint64 keyOf(int block, size_t piece) { return quint64(quint32(block)) << 32 | quint32(piece); }

}  // namespace

// Each layout is inserted at the default cost of one, so the cache's limit counts pieces, whatever
// their length.
CodeLinesLayout::CodeLinesLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document), shaped_(keptPieces) {}

CodeLinesLayout::~CodeLinesLayout() = default;

// Block numbers, piece starts and left edges may all shift with an edit, so everything goes,
// wherever the change was. References obtained earlier from measures(), piecesOf() or shaped() end
// here.
void CodeLinesLayout::documentChanged(int, int, int) {
    measures_.reset();
    shaped_.clear();
    shapedPieces_ = 0;
    shapedWork_ = 0;
}

const CodeLinesLayout::Measures& CodeLinesLayout::measures() const {
    if (measures_) return *measures_;
    // Emplacing value-initialises the numbers, so the widest line grows from zero.
    Measures& measures = measures_.emplace();
    const QTextDocument& text = *document();
    const QTextFrameFormat frame = text.rootFrame()->frameFormat();
    measures.left = frame.leftMargin();
    measures.top = frame.topMargin();
    measures.right = frame.rightMargin();
    measures.bottom = frame.bottomMargin();
    // The height of a line in the text's font, as a laid-out line has it, and the distance the
    // text's blocks ask for between lines.
    QTextLayout sample(QStringLiteral("x"), text.defaultFont());
    sample.beginLayout();
    QTextLine sampleLine = sample.createLine();
    sampleLine.setLineWidth(unbounded);
    measures.lineHeight = sampleLine.height();
    sample.endLayout();
    // The first block's format speaks for the whole text: positions are found by multiplying one
    // line height, so all blocks need the same line distance.
    const QTextBlockFormat format = text.begin().blockFormat();
    if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight) measures.lineHeight += format.lineHeight();
    measures.lines = text.blockCount();

    // One pass over the raw text, where the blocks' lines stand between paragraph separators.
    Advances advances(text.defaultFont());
    const qreal tab = text.defaultTextOption().tabStopDistance();
    // The raw text keeps paragraph separators between blocks and line separators inside them, so
    // counting the former yields the same numbers as blockNumber().
    const QString raw = text.toRawText();
    qsizetype lineStart = 0;
    std::vector<Piece> pieces{{0, 0}};
    qreal x = 0;
    qsizetype spent = 0;  // by the last piece so far
    int number = 0;
    const auto endLine = [&] {
        measures.widest = std::max(measures.widest, x);
        // Only lines with several pieces are stored; for the others piecesOf() supplies the single
        // piece that starts at zero.
        if (pieces.size() > 1) measures.longLines.emplace(number, std::move(pieces));
        pieces = {{0, 0}};
        x = 0;
        spent = 0;
        ++number;
    };
    for (qsizetype at = 0; at < raw.size();) {
        const QChar unit = raw[at];
        if (unit == QChar::ParagraphSeparator) {
            endLine();
            lineStart = ++at;
            continue;
        }
        const qsizetype offset = at - lineStart;
        // The cut is tested before the character is added, so that character opens the new piece.
        // With a work of 1 per character, a line of 5000 gets pieces at 0, 2048 and 4096.
        if (mayEndPiece(raw, at, spent)) {
            pieces.push_back({int(offset), x});
            spent = 0;
        }
        // A surrogate pair is measured as one character and steps over two code units; a lone
        // surrogate goes through as a unit of its own.
        const bool pair = unit.isHighSurrogate() && at + 1 < raw.size() && raw[at + 1].isLowSurrogate();
        const char32_t character = pair ? QChar::surrogateToUcs4(unit, raw[at + 1]) : unit.unicode();
        spent += CostlyLines::work(unit.unicode()) + (pair ? CostlyLines::work(raw[at + 1].unicode()) : 0);
        at += pair ? 2 : 1;
        // A tab goes to the next stop from where its piece starts, as its shaped piece has it.
        if (character == u'\t' && tab > 0) {
            // With stops every 40 and a piece starting at 100, a tab at 130 leads to 140, and a
            // tab already at 140 goes on to 180.
            const qreal from = pieces.back().x;
            x = from + (std::floor((x - from) / tab) + 1) * tab;
        } else {
            // A line separator is measured as the space that shaped() puts in its place.
            x += advances.of(character == QChar::LineSeparator ? u' ' : character);
        }
    }
    // No separator follows the last block, so its line is closed here; an empty document gets its
    // one line this way too.
    endLine();
    measures.widest = std::ceil(measures.widest);
    return measures;
}

// With margins of 4 all round, a widest line of 300 and 10 lines of 16, the size is 308 by 168.
QSizeF CodeLinesLayout::documentSize() const {
    const Measures& measures = this->measures();
    return {measures.left + measures.widest + measures.right,
            measures.top + measures.lines * measures.lineHeight + measures.bottom};
}

QRectF CodeLinesLayout::frameBoundingRect(QTextFrame* frame) const {
    return frame == document()->rootFrame() ? QRectF(QPointF(), documentSize()) : QRectF();
}

QRectF CodeLinesLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid()) return {};
    const Measures& measures = this->measures();
    return {measures.left, measures.top + block.blockNumber() * measures.lineHeight, measures.widest,
            measures.lineHeight};
}

const std::vector<CodeLinesLayout::Piece>& CodeLinesLayout::piecesOf(const QTextBlock& block) const {
    // One shared list serves every short line, which spares an entry per block. The reference
    // returned is good until the next document change.
    static const std::vector<Piece> onePiece{{0, 0}};
    const Measures& measures = this->measures();
    const auto found = measures.longLines.find(block.blockNumber());
    return found == measures.longLines.end() ? onePiece : found->second;
}

size_t CodeLinesLayout::pieceAt(const std::vector<Piece>& pieces, int offset) const {
    // Finds the first piece that starts after the offset and steps back one: with starts 0, 2048
    // and 4096, offset 2048 gives piece 1 and offset 2047 gives piece 0.
    const auto after = std::upper_bound(pieces.begin(), pieces.end(), offset,
                                        [](int at, const Piece& piece) { return at < piece.start; });
    return size_t(std::max<ptrdiff_t>(0, after - pieces.begin() - 1));
}

size_t CodeLinesLayout::pieceAtX(const std::vector<Piece>& pieces, qreal x) const {
    const auto after =
        std::upper_bound(pieces.begin(), pieces.end(), x, [](qreal at, const Piece& piece) { return at < piece.x; });
    // An x left of the text finds no earlier piece and is held at the first.
    return size_t(std::max<ptrdiff_t>(0, after - pieces.begin() - 1));
}

const QTextLayout& CodeLinesLayout::shaped(const QTextBlock& block, const std::vector<Piece>& pieces,
                                           size_t piece) const {
    // The cache owns the layout, and inserting another piece may evict it. Callers therefore
    // finish with the reference, and with any QTextLine taken from it, before asking for the next
    // piece.
    const quint64 key = keyOf(block.blockNumber(), piece);
    if (const QTextLayout* known = shaped_.object(key)) return *known;
    const int start = pieces[piece].start;
    // A block's length includes its separator, so one less is the end of its text.
    const int end = piece + 1 < pieces.size() ? pieces[piece + 1].start : block.length() - 1;
    // A line separator inside a block would break the piece's one line: it shows as a space.
    // Not through a cursor: placing one in a line first reads the whole line's characters.
    QString text = block.text().sliced(start, end - start);
    text.replace(QChar::LineSeparator, u' ');
    auto* layout = new QTextLayout(text, document()->defaultFont());
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> colours;
    for (QTextBlock::iterator run = block.begin(); !run.atEnd(); ++run) {
        const QTextFragment fragment = run.fragment();
        // Clips the fragment to the piece and counts from the piece's start: for a piece from 2048
        // to 4096, a fragment from 2000 to 2100 colours 0 to 52.
        const int from = std::max(fragment.position() - block.position(), start);
        const int to = std::min(fragment.position() - block.position() + fragment.length(), end);
        if (fragment.position() - block.position() >= end) break;
        if (from < to) colours.append({from - start, to - from, fragment.charFormat()});
    }
    layout->setFormats(colours);
    // Keeps the full layout information after endLayout(), so drawing a cached piece again does
    // not repeat the shaping.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(unbounded);
    line.setPosition({0, 0});
    layout->endLayout();
    shaped_.insert(key, layout);
    ++shapedPieces_;
    for (const QChar unit : text) shapedWork_ += CostlyLines::work(unit.unicode());
    return *layout;
}

int CodeLinesLayout::lineAt(qreal y) const {
    const Measures& measures = this->measures();
    return int(std::floor((y - measures.top) / measures.lineHeight));
}

void CodeLinesLayout::draw(QPainter* painter, const PaintContext& context) {
    const Measures& measures = this->measures();
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(), documentSize());
    const int first = std::max(0, lineAt(clip.top()));
    const int last = std::min(measures.lines - 1, lineAt(clip.bottom()));
    if (first > last) return;
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    QTextBlock block = document()->findBlockByNumber(first);
    for (int number = first; number <= last && block.isValid(); ++number, block = block.next()) {
        const std::vector<Piece>& pieces = piecesOf(block);
        const qreal y = measures.top + number * measures.lineHeight;
        // Starts at the piece under the clip's left edge and stops at the first one beyond its
        // right edge, so the rest of a long line is never shaped.
        for (size_t piece = pieceAtX(pieces, clip.left() - measures.left); piece < pieces.size(); ++piece) {
            const qreal x = measures.left + pieces[piece].x;
            if (x > clip.right()) break;
            const int start = block.position() + pieces[piece].start;
            const bool lastPiece = piece + 1 == pieces.size();
            const int end =
                lastPiece ? block.position() + block.length() - 1 : block.position() + pieces[piece + 1].start;
            QList<QTextLayout::FormatRange> selections;
            for (const Selection& selection : context.selections) {
                // The last piece's selection takes the line's end too, when it is selected.
                const int from = std::max(selection.cursor.selectionStart(), start);
                // For a last line piece "abc" from 10 to 13, a selection from 10 to 14 becomes
                // four characters, one past the text, which marks the line's end.
                const int to = std::min(selection.cursor.selectionEnd(), lastPiece ? end + 1 : end);
                if (from < to) selections.append({from - start, to - from, selection.format});
            }
            shaped(block, pieces, piece).draw(painter, {x, y}, selections, clip);
        }
    }
    painter->restore();
}

int CodeLinesLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    const Measures& measures = this->measures();
    const bool exact = accuracy == Qt::ExactHit;
    int number = lineAt(point.y());
    // An exact hit outside the lines is a miss; a fuzzy one moves to the nearest line.
    if (exact && (number < 0 || number >= measures.lines)) return -1;
    number = std::clamp(number, 0, measures.lines - 1);
    const QTextBlock block = document()->findBlockByNumber(number);
    if (!block.isValid()) return -1;
    const std::vector<Piece>& pieces = piecesOf(block);
    const qreal x = point.x() - measures.left;
    const size_t piece = pieceAtX(pieces, x);
    const QTextLine line = shaped(block, pieces, piece).lineAt(0);
    const qreal within = x - pieces[piece].x;
    // Only the last piece is bounded on the right: a small gap between a shaped piece and the next
    // one's reckoned edge still belongs to the line.
    if (exact && (within < 0 || (piece + 1 == pieces.size() && within > line.naturalTextWidth()))) return -1;
    return block.position() + pieces[piece].start + line.xToCursor(within);
}

QRectF CodeLinesLayout::characterRect(int position) const {
    const Measures& measures = this->measures();
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) return {};
    const std::vector<Piece>& pieces = piecesOf(block);
    const int offset = position - block.position();
    const size_t piece = pieceAt(pieces, offset);
    const QTextLine line = shaped(block, pieces, piece).lineAt(0);
    // The cursor's x is relative to the piece, so the piece's own left edge is added, just as
    // draw() places it.
    return {measures.left + pieces[piece].x + line.cursorToX(offset - pieces[piece].start),
            measures.top + block.blockNumber() * measures.lineHeight, 1, line.height()};
}
