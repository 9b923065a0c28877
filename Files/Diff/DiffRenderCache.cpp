/*
 * Builds the rows, text, formats and gutters of a diff for one layout and holds the latest result
 * for display. An update compares keys, then picks a path by size: few lines are built whole on
 * the spot, more lines get a formatted window at once and the whole from the pool, and very many
 * characters get even the window from the pool. Each pool result is tied to the generation it was
 * started under and dropped if a newer update has begun. On the last path the window of formats
 * then moves over text that stays as it is.
 */
#include "Files/Diff/DiffRenderCache.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/CostlyLines.h"

namespace {

// Header, gap and card rows have no source and don't count. The longest row is measured by its
// full text, even where the row is shown cut.
void measureRows(DiffRendering& rendering) {
    for (const DiffPresentation::Line& row : rendering.presentation.lines) {
        if (!row.source) continue;
        rendering.longestRow = std::max(rendering.longestRow, row.text.size());
        rendering.cutsRows = rendering.cutsRows || CostlyLines::shownLength(row.text) < row.text.size();
    }
}

// Every row gets a label, fillers included, so that label i stands beside text line i.
GutterLabels sideGutter(const std::vector<DiffPresentation::Line>& rows, bool oldSide) {
    std::vector<GutterLabel> labels;
    labels.reserve(rows.size());
    for (const auto& row : rows)
        labels.push_back(oldSide ? GutterLabel{row.gutter.oldNumber, std::nullopt}
                                 : GutterLabel{std::nullopt, row.gutter.newNumber});
    return std::make_shared<const std::vector<GutterLabel>>(std::move(labels));
}

// The gutters of the layout's rows, made with them: a long diff's are made away from the window.
void numberRows(DiffRendering& rendering, DiffLayout layout) {
    if (layout == DiffLayout::sideBySide) {
        rendering.leftGutter = sideGutter(rendering.left, true);
        rendering.rightGutter = sideGutter(rendering.right, false);
    } else {
        rendering.inlineGutter =
            std::make_shared<const std::vector<GutterLabel>>(DiffPresentation::gutter(rendering.presentation.lines));
    }
}

}  // namespace

DiffRendering DiffRendering::whole(const DiffRenderKey& key, const LoadedDiff& loaded) {
    DiffRendering rendering;
    // The words are marked here, before the columns are split off, so both layouts take them from
    // these rows.
    rendering.presentation = DiffPresentation(loaded.sources, key.expanded, key.cards);
    measureRows(rendering);
    if (key.layout == DiffLayout::sideBySide) {
        auto columns = DiffPresentation::columns(rendering.presentation.lines);
        rendering.left = std::move(columns.first);
        rendering.right = std::move(columns.second);
        rendering.leftText = DiffPresentation::attributedText(rendering.left, key.theme, loaded.highlights);
        rendering.rightText = DiffPresentation::attributedText(rendering.right, key.theme, loaded.highlights);
    } else {
        rendering.inlineText =
            DiffPresentation::attributedText(rendering.presentation.lines, key.theme, loaded.highlights);
    }
    numberRows(rendering, key.layout);
    return rendering;
}

DiffRendering DiffRendering::part(const DiffRenderKey& key, const LoadedDiff& loaded, size_t first, size_t last,
                                  bool starts) {
    DiffRendering rendering;
    // Words are left out here because the range counts rows of the key's layout, and side by side
    // a row can have another index than inline.
    rendering.presentation = DiffPresentation(loaded.sources, key.expanded, key.cards, false);
    measureRows(rendering);
    const std::pair range(first, last);
    if (key.layout == DiffLayout::sideBySide) {
        auto columns = DiffPresentation::columns(rendering.presentation.lines);
        // Has to come before the text is made: the formats of changed words are read from the
        // marks on the rows.
        DiffPresentation::markChangedWords(columns, first, last);
        rendering.left = std::move(columns.first);
        rendering.right = std::move(columns.second);
        rendering.leftText = DiffPresentation::attributedText(rendering.left, key.theme, loaded.highlights, range);
        rendering.rightText = DiffPresentation::attributedText(rendering.right, key.theme, loaded.highlights, range);
        if (starts) {
            rendering.leftStarts = DiffPresentation::rowStarts(rendering.left);
            rendering.rightStarts = DiffPresentation::rowStarts(rendering.right);
        }
    } else {
        DiffPresentation::markChangedWords(rendering.presentation.lines, first, last);
        rendering.inlineText =
            DiffPresentation::attributedText(rendering.presentation.lines, key.theme, loaded.highlights, range);
        if (starts) {
            rendering.inlineStarts = DiffPresentation::rowStarts(rendering.presentation.lines);
            // Only the inline layout needs these, as side by side each pair already stands on one
            // row.
            rendering.inlinePairs = DiffPresentation::pairs(rendering.presentation.lines);
        }
    }
    numberRows(rendering, key.layout);
    return rendering;
}

void DiffRendering::moveFormats(const DiffRenderKey& key,
                                const std::vector<DiffPresentation::LineHighlights>& highlights,
                                std::pair<size_t, size_t> from, std::pair<size_t, size_t> to) {
    // Words of the rows left behind are let go: the rows kept marked stay a window's worth.
    const auto forget = [&](std::vector<DiffPresentation::Line>& rows) {
        // The end is clamped because a window may reach past the last row. Clearing comes before
        // marking, so rows in both windows get their words back: going from [0, 300) to [225,
        // 525), rows 225 to 299 are cleared and marked again.
        for (size_t row = from.first; row < std::min(from.second, rows.size()); ++row) rows[row].changed.clear();
    };
    if (key.layout == DiffLayout::sideBySide) {
        forget(left);
        forget(right);
        DiffPresentation::Columns columns(std::move(left), std::move(right));
        DiffPresentation::markChangedWords(columns, to.first, to.second);
        left = std::move(columns.first);
        right = std::move(columns.second);
        // Only the formats are replaced. The text is unchanged, so the row starts found with it
        // still hold; without starts no row would get a format.
        leftText.runs = DiffPresentation::rowFormats(left, leftStarts, key.theme, highlights, to.first, to.second);
        rightText.runs = DiffPresentation::rowFormats(right, rightStarts, key.theme, highlights, to.first, to.second);
    } else {
        forget(presentation.lines);
        DiffPresentation::markChangedWords(presentation.lines, inlinePairs, to.first, to.second);
        inlineText.runs =
            DiffPresentation::rowFormats(presentation.lines, inlineStarts, key.theme, highlights, to.first, to.second);
    }
}

namespace {

// The first row formatted for a shown one: a quarter of the formatted rows above it.
size_t around(size_t shownRow) {
    // With 300 rows formatted, shown row 200 gives 125. Row 40 gives 0, where the unsigned
    // subtraction would wrap around.
    return shownRow > DiffRenderCache::firstRows / 4 ? shownRow - DiffRenderCache::firstRows / 4 : 0;
}

}  // namespace

DiffRenderCache::~DiffRenderCache() { Platform::letGoInBackground(std::move(rendering_)); }

void DiffRenderCache::replace(DiffRendering rendering) {
    Platform::letGoInBackground(std::exchange(rendering_, std::move(rendering)));
}

bool DiffRenderCache::update(const DiffRenderKey& key, const LoadedDiff& loaded, size_t shownRow) {
    // The diff's contents aren't compared, only the id in the key, so changed contents need a new
    // id. A new shown row alone rebuilds nothing.
    if (key_ == key) return false;
    key_ = key;
    // Raised before the path is chosen, so that even a rebuild on the spot outdates a build still
    // running in the pool.
    const quint64 generation = ++generation_;
    size_t lines = 0;
    for (const auto& source : loaded.sources) lines += source.diff.lines.size();
    if (lines <= eagerLines) {
        // This path doesn't emit `completed`; the returned true is the only notice.
        replace(DiffRendering::whole(key, loaded));
        formatted_.reset();
        isBuilding_ = followsSight_ = false;
        return true;
    }
    const size_t first = around(shownRow);
    // Keeps `formatNear` from touching the old rendering, which may still be shown while `key_` is
    // already the new one.
    isBuilding_ = true;
    qsizetype characters = 0;
    for (const auto& source : loaded.sources)
        for (const DiffLine& line : source.diff.lines) characters += line.text.size();
    if (characters > wholeCharacters) {
        // The old rendering stays shown until the new one's rows and text are in.
        const auto building = [key, loaded, first] {
            return std::make_shared<DiffRendering>(DiffRendering::part(key, loaded, first, first + firstRows, true));
        };
        Platform::whenFinished(
            Platform::inBackground(building), this,
            [this, generation, first, highlights = loaded.highlights](const std::shared_ptr<DiffRendering>& part) {
                if (generation != generation_) return;
                replace(std::move(*part));
                // Set together with the new rendering, because until then the range describes the
                // old one.
                formatted_ = std::pair(first, first + firstRows);
                highlights_ = highlights;
                isBuilding_ = false;
                followsSight_ = true;
                emit completed();
            });
        return true;
    }
    followsSight_ = false;
    // Made without row starts, so its formats can't be moved; the whole rendering replaces it
    // instead.
    replace(DiffRendering::part(key, loaded, first, first + firstRows));
    formatted_ = std::pair(first, first + firstRows);
    const auto building = [key, loaded] { return std::make_shared<DiffRendering>(DiffRendering::whole(key, loaded)); };
    Platform::whenFinished(Platform::inBackground(building), this,
                           [this, generation](const std::shared_ptr<DiffRendering>& whole) {
                               if (generation != generation_) return;
                               replace(std::move(*whole));
                               // No range means every row is formatted.
                               formatted_.reset();
                               isBuilding_ = false;
                               emit completed();
                           });
    return true;
}

bool DiffRenderCache::formatNear(size_t first, size_t last) {
    if (!followsSight_ || isBuilding_ || !formatted_ || !key_) return false;
    if (first >= formatted_->first && last <= formatted_->second) return false;
    const size_t from = around(first);
    // With [0, 300) formatted and rows [250, 310) in sight, the new window is [175, 475). For a
    // taller sight of [100, 500) it starts at 25 and is stretched from 325 to 500, to cover the
    // last row.
    const std::pair to(from, std::max(from + firstRows, last));
    rendering_.moveFormats(*key_, highlights_, *formatted_, to);
    // Updated only after the move, which needs the old range to know whose words to clear.
    formatted_ = to;
    return true;
}
