#pragma once

#include "Files/Diff/DiffDocumentLoader.h"
#include "Files/Diff/DiffPresentation.h"
#include "TolvaCore/Theme/CodeColors.h"
#include "TolvaCore/Theme/CodeTheme.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

// What a diff's rendering is made from; a rendering is rebuilt only for a new key.
struct DiffRenderKey {
    QUuid loaded;
    QSet<QString> expanded;
    std::vector<DiffPresentation::Card> cards;
    CodeTheme theme;
    DiffLayout layout;
    friend bool operator==(const DiffRenderKey&, const DiffRenderKey&) = default;
};

// The rows and the text of the layout a key asks for (the other layout's stay empty).
struct DiffRendering {
    DiffPresentation presentation;
    AttributedCode inlineText;
    std::vector<DiffPresentation::Line> left, right;
    AttributedCode leftText, rightText;
    // The gutters of the layout's texts: both numbers inline, the old on the left, the new on the right.
    GutterLabels inlineGutter, leftGutter, rightGutter;

    // The most characters of a row of a diff line, and whether such a row is shown cut.
    qsizetype longestRow = 0;
    bool cutsRows = false;
    // Where each row of the shown texts starts, kept where formats follow sight.
    std::vector<qsizetype> inlineStarts, leftStarts, rightStarts;
    // Kept with them inline: each row's pair of changed words, found once.
    std::vector<qint32> inlinePairs;

    // Everything, changed words and formats of every row.
    static DiffRendering whole(const DiffRenderKey& key, const LoadedDiff& loaded);
    // Every row and its text, but changed words and formats only of the rows in [first, last)
    // of the key's layout; with `starts`, where its rows start too.
    static DiffRendering part(const DiffRenderKey& key, const LoadedDiff& loaded, size_t first, size_t last,
                              bool starts = false);
    // The changed words and formats of the rows in `from` given up for those in `to`.
    void moveFormats(const DiffRenderKey& key, const std::vector<DiffPresentation::LineHighlights>& highlights,
                     std::pair<size_t, size_t> from, std::pair<size_t, size_t> to);
};

// The last rendering of a diff document. A small one is built whole at once; a large one
// gets its rows and text at once with the words and formats of the rows around the shown
// one, and the whole rendering from the pool after: `completed` says when it took its place.
// One of more characters than `wholeCharacters` is never kept whole, its formats of every
// changed word being many times its text: its rows and text come from the pool, and only the
// rows around the shown one have their words and formats, which follow the rows shown.
// Main thread.
class DiffRenderCache final : public QObject {
    Q_OBJECT
public:
    // Diffs of more lines are built whole only off the main thread.
    static constexpr size_t eagerLines = DiffDocumentLoader::plainFirstLines;
    // The rows formatted at once around the shown one: more than a tall window holds.
    static constexpr size_t firstRows = 300;
    // Diffs of more characters keep the formats of the rows around the shown ones only.
    static constexpr qsizetype wholeCharacters = 1 << 20;

    // Renderings it lets go of are freed on the pool.
    ~DiffRenderCache() override;

    // Whether it was rebuilt.
    bool update(const DiffRenderKey& key, const LoadedDiff& loaded, size_t shownRow = 0);

    const std::optional<DiffRenderKey>& key() const { return key_; }
    // None: every row is formatted.
    const std::optional<std::pair<size_t, size_t>>& formattedRows() const { return formatted_; }
    // A rendering is still to come from the pool.
    bool isBuilding() const { return isBuilding_; }
    bool formatsFollowSight() const { return followsSight_; }
    // Where formats follow sight: the rows in [first, last), near sight, take their words and
    // formats, unless they have them already. Whether the formatted rows moved.
    bool formatNear(size_t first, size_t last);
    const DiffPresentation& presentation() const { return rendering_.presentation; }
    const AttributedCode& inlineText() const { return rendering_.inlineText; }
    const std::vector<DiffPresentation::Line>& left() const { return rendering_.left; }
    const std::vector<DiffPresentation::Line>& right() const { return rendering_.right; }
    const AttributedCode& leftText() const { return rendering_.leftText; }
    const AttributedCode& rightText() const { return rendering_.rightText; }
    const GutterLabels& inlineGutter() const { return rendering_.inlineGutter; }
    const GutterLabels& leftGutter() const { return rendering_.leftGutter; }
    const GutterLabels& rightGutter() const { return rendering_.rightGutter; }
    qsizetype longestRow() const { return rendering_.longestRow; }
    bool cutsRows() const { return rendering_.cutsRows; }

signals:
    void completed();

private:
    void replace(DiffRendering rendering);

    std::optional<DiffRenderKey> key_;
    std::optional<std::pair<size_t, size_t>> formatted_;
    DiffRendering rendering_;
    // The colours of the rendering whose formats follow sight.
    std::vector<DiffPresentation::LineHighlights> highlights_;
    bool isBuilding_ = false;
    bool followsSight_ = false;
    // Grows with every rebuild; a whole rendering of an older key is dropped.
    quint64 generation_ = 0;
};
