#pragma once

#include "Grammars/Highlight.h"

#include <functional>
#include <vector>

// Highlights laid over each other as a grammar gives them, a later one over an earlier one,
// as the stretches where one of them shows. One sweep over their ends: nested highlights
// (strings in templates in strings, over many lines) cost their number, not their lengths.
namespace HighlightLayers {

struct Shown {
    qsizetype start = 0;
    qsizetype end = 0;
    // Which of the highlights shows here.
    size_t highlight = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
};

// The disjoint stretches of [start, end), in order, where one of the highlights that `shows`
// (by its index) is the last over them.
std::vector<Shown> uppermost(const std::vector<Highlight>& highlights, qsizetype start, qsizetype end,
                             const std::function<bool(size_t)>& shows);

}  // namespace HighlightLayers
