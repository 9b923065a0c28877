/*
 * Turns overlapping highlights into disjoint stretches by sweeping over their sorted start and end
 * points while keeping the set of those open. The highest index in the set shows. With highlight 0
 * over [0, 10) and 1 over [3, 5), the result is 0 on [0, 3), 1 on [3, 5) and 0 on [5, 10).
 */
#include "Files/Editor/HighlightLayers.h"

#include <algorithm>
#include <set>

namespace HighlightLayers {

std::vector<Shown> uppermost(const std::vector<Highlight>& highlights, qsizetype start, qsizetype end,
                             const std::function<bool(size_t)>& shows) {
    struct Edge {
        qsizetype at;
        size_t highlight;
        bool opens;
    };
    std::vector<Edge> edges;
    for (size_t index = 0; index < highlights.size(); ++index) {
        const Highlight& highlight = highlights[index];
        const qsizetype from = std::max(start, highlight.location);
        const qsizetype to = std::min(end, highlight.location + highlight.length);
        if (to <= from || !shows(index)) continue;
        edges.push_back({from, index, true});
        edges.push_back({to, index, false});
    }
    // Edges at the same point need no order among themselves, because all of them are applied
    // before a stretch is made.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
    std::vector<Shown> shown;
    std::set<size_t> over;
    for (size_t next = 0; next < edges.size();) {
        const qsizetype at = edges[next].at;
        for (; next < edges.size() && edges[next].at == at; ++next) {
            if (edges[next].opens)
                over.insert(edges[next].highlight);
            else
                over.erase(edges[next].highlight);
        }
        if (over.empty() || next == edges.size()) continue;
        const size_t top = *over.rbegin();
        // A lower highlight that starts or ends beneath the top one does not split its stretch.
        if (!shown.empty() && shown.back().end == at && shown.back().highlight == top)
            shown.back().end = edges[next].at;
        else
            shown.push_back({at, edges[next].at, top});
    }
    return shown;
}

}  // namespace HighlightLayers
