#include "Files/Diff/DiffRenderCache.h"

bool DiffRenderCache::update(const DiffRenderKey& key, const LoadedDiff& loaded) {
    if (key_ == key) return false;
    key_ = key;
    presentation_ = DiffPresentation(loaded.sources, key.expanded, key.cards);
    if (key.layout == DiffLayout::sideBySide) {
        auto columns = DiffPresentation::columns(presentation_.lines);
        left_ = std::move(columns.first);
        right_ = std::move(columns.second);
        leftText_ = DiffPresentation::attributedText(left_, key.theme, loaded.highlights);
        rightText_ = DiffPresentation::attributedText(right_, key.theme, loaded.highlights);
    } else {
        inline_ = DiffPresentation::attributedText(presentation_.lines, key.theme, loaded.highlights);
    }
    return true;
}
