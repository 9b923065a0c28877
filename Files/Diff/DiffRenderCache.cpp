#include "Files/Diff/DiffRenderCache.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"

DiffRendering DiffRendering::whole(const DiffRenderKey& key, const LoadedDiff& loaded) {
    DiffRendering rendering;
    rendering.presentation = DiffPresentation(loaded.sources, key.expanded, key.cards);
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
    return rendering;
}

DiffRendering DiffRendering::part(const DiffRenderKey& key, const LoadedDiff& loaded, size_t first, size_t last) {
    DiffRendering rendering;
    rendering.presentation = DiffPresentation(loaded.sources, key.expanded, key.cards, false);
    const std::pair range(first, last);
    if (key.layout == DiffLayout::sideBySide) {
        auto columns = DiffPresentation::columns(rendering.presentation.lines);
        DiffPresentation::markChangedWords(columns, first, last);
        rendering.left = std::move(columns.first);
        rendering.right = std::move(columns.second);
        rendering.leftText = DiffPresentation::attributedText(rendering.left, key.theme, loaded.highlights, range);
        rendering.rightText = DiffPresentation::attributedText(rendering.right, key.theme, loaded.highlights, range);
    } else {
        DiffPresentation::markChangedWords(rendering.presentation.lines, first, last);
        rendering.inlineText =
            DiffPresentation::attributedText(rendering.presentation.lines, key.theme, loaded.highlights, range);
    }
    return rendering;
}

DiffRenderCache::~DiffRenderCache() { Platform::letGoInBackground(std::move(rendering_)); }

void DiffRenderCache::replace(DiffRendering rendering) {
    Platform::letGoInBackground(std::exchange(rendering_, std::move(rendering)));
}

bool DiffRenderCache::update(const DiffRenderKey& key, const LoadedDiff& loaded, size_t shownRow) {
    if (key_ == key) return false;
    key_ = key;
    const quint64 generation = ++generation_;
    size_t lines = 0;
    for (const auto& source : loaded.sources) lines += source.diff.lines.size();
    if (lines <= eagerLines) {
        replace(DiffRendering::whole(key, loaded));
        formatted_.reset();
        return true;
    }
    const size_t first = shownRow > firstRows / 4 ? shownRow - firstRows / 4 : 0;
    replace(DiffRendering::part(key, loaded, first, first + firstRows));
    formatted_ = std::pair(first, first + firstRows);
    const auto building = [key, loaded] { return std::make_shared<DiffRendering>(DiffRendering::whole(key, loaded)); };
    Platform::whenFinished(Platform::inBackground(building), this,
                           [this, generation](const std::shared_ptr<DiffRendering>& whole) {
                               if (generation != generation_) return;
                               replace(std::move(*whole));
                               formatted_.reset();
                               emit completed();
                           });
    return true;
}
