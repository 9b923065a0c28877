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

    // Everything, changed words and formats of every row.
    static DiffRendering whole(const DiffRenderKey& key, const LoadedDiff& loaded);
    // Every row and its text, but changed words and formats only of the rows in [first, last)
    // of the key's layout.
    static DiffRendering part(const DiffRenderKey& key, const LoadedDiff& loaded, size_t first, size_t last);
};

// The last rendering of a diff document. A small one is built whole at once; a large one
// gets its rows and text at once with the words and formats of the rows around the shown
// one, and the whole rendering from the pool after: `completed` says when it took its place.
// Main thread.
class DiffRenderCache final : public QObject {
    Q_OBJECT
public:
    // Diffs of more lines are built whole only off the main thread.
    static constexpr size_t eagerLines = DiffDocumentLoader::plainFirstLines;
    // The rows formatted at once around the shown one: more than a tall window holds.
    static constexpr size_t firstRows = 300;

    // Renderings it lets go of are freed on the pool.
    ~DiffRenderCache() override;

    // Whether it was rebuilt.
    bool update(const DiffRenderKey& key, const LoadedDiff& loaded, size_t shownRow = 0);

    const std::optional<DiffRenderKey>& key() const { return key_; }
    // None: every row is formatted.
    const std::optional<std::pair<size_t, size_t>>& formattedRows() const { return formatted_; }
    const DiffPresentation& presentation() const { return rendering_.presentation; }
    const AttributedCode& inlineText() const { return rendering_.inlineText; }
    const std::vector<DiffPresentation::Line>& left() const { return rendering_.left; }
    const std::vector<DiffPresentation::Line>& right() const { return rendering_.right; }
    const AttributedCode& leftText() const { return rendering_.leftText; }
    const AttributedCode& rightText() const { return rendering_.rightText; }

signals:
    void completed();

private:
    void replace(DiffRendering rendering);

    std::optional<DiffRenderKey> key_;
    std::optional<std::pair<size_t, size_t>> formatted_;
    DiffRendering rendering_;
    // Grows with every rebuild; a whole rendering of an older key is dropped.
    quint64 generation_ = 0;
};
