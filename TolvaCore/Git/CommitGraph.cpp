/*
 * Turns commits in log order into rows of lanes and edges. Each open lane holds the hash of the
 * commit it waits for; a commit takes the first lane waiting for it, or a free one, and hands
 * lanes on to its parents. The lanes stay in the layout between calls, so pages must be appended
 * to one layout in log order, while the free function starts afresh. Lanes keep their real numbers
 * inside, and folding applies only to what is put in a row.
 */
#include "TolvaCore/Git/CommitGraph.h"

#include <algorithm>
#include <optional>

namespace CommitGraph {
namespace {

using Edge = CommitGraphRow::Edge;
using Lanes = std::vector<std::optional<QString>>;

// Fills the leftmost gap before adding a lane at the right, which keeps the graph narrow. The lane
// stays empty until the caller sets it.
int firstFree(Lanes& lanes) {
    const auto free = std::find(lanes.begin(), lanes.end(), std::nullopt);
    if (free != lanes.end()) return int(free - lanes.begin());
    lanes.emplace_back();
    return int(lanes.size()) - 1;
}

int laneOf(const Edge::End& end) {
    if (const auto* top = std::get_if<Edge::Top>(&end)) return top->lane;
    if (const auto* bottom = std::get_if<Edge::Bottom>(&end)) return bottom->lane;
    return 0;
}

int shown(int lane) { return std::min(lane, foldedLane); }

// A row's edges as drawn: an edge into the folded lane is added once, however many lanes it stands for.
class Edges {
public:
    explicit Edges(std::vector<Edge>& edges) : edges_(edges) {}
    void add(const Edge::End& from, const Edge::End& to, int colorLane) {
        const Edge edge{folded(from), folded(to), shown(colorLane)};
        // Lanes 24 and 30 passing through both become the edge from top 24 to bottom 24, and the
        // second is dropped. A row has at most three different folded edges, so the search is
        // short.
        if (edge.colorLane == foldedLane) {
            if (std::find(folds_.begin(), folds_.end(), edge) != folds_.end()) return;
            folds_.push_back(edge);
        }
        edges_.push_back(edge);
    }

private:
    static Edge::End folded(const Edge::End& end) {
        if (const auto* top = std::get_if<Edge::Top>(&end)) return Edge::Top{shown(top->lane)};
        if (const auto* bottom = std::get_if<Edge::Bottom>(&end)) return Edge::Bottom{shown(bottom->lane)};
        return end;
    }
    std::vector<Edge>& edges_;
    std::vector<Edge> folds_;
};

}  // namespace

std::vector<CommitGraphRow> rows(const std::vector<GitCommit>& commits) { return Layout().append(commits); }

std::vector<CommitGraphRow> Layout::append(const std::vector<GitCommit>& commits) {
    std::vector<CommitGraphRow> rows;
    rows.reserve(commits.size());
    Lanes& lanes = lanes_;
    for (const GitCommit& commit : commits) {
        // Several lanes can wait for one commit, since a first parent is put in its child's lane
        // even when another lane already holds it.
        std::vector<int> waiting;
        for (std::size_t j = 0; j < lanes.size(); ++j)
            if (lanes[j] == commit.hash) waiting.push_back(int(j));
        CommitGraphRow row;
        const int own = waiting.empty() ? firstFree(lanes) : waiting.front();
        row.lane = shown(own);
        Edges edges(row.edges);

        for (std::size_t j = 0; j < lanes.size(); ++j) {
            if (!lanes[j]) continue;
            const int lane = int(j);
            if (*lanes[j] == commit.hash)
                edges.add(Edge::Top{lane}, Edge::Dot{}, lane);
            else
                edges.add(Edge::Top{lane}, Edge::Bottom{lane}, lane);
        }
        // Done after the lines from above are drawn and before the parents are placed, so a second
        // parent can take a lane that ends at this dot.
        for (int lane : waiting) lanes[lane].reset();

        for (qsizetype index = 0; index < commit.parents.size(); ++index) {
            const QString& parent = commit.parents[index];
            if (index == 0) {
                lanes[own] = parent;
                edges.add(Edge::Dot{}, Edge::Bottom{own}, own);
                continue;
            }
            // A further parent joins a lane that already waits for it. With no such lane, a merge
            // in lane 0 with parents B and C leaves B in lane 0 and C in lane 1.
            const auto holding = std::find(lanes.begin(), lanes.end(), parent);
            if (holding != lanes.end()) {
                const int lane = int(holding - lanes.begin());
                edges.add(Edge::Dot{}, Edge::Bottom{lane}, lane);
                continue;
            }
            const int lane = firstFree(lanes);
            lanes[lane] = parent;
            edges.add(Edge::Dot{}, Edge::Bottom{lane}, lane);
        }
        while (!lanes.empty() && !lanes.back()) lanes.pop_back();

        // Taken from folded lanes, so it is at most 25.
        row.width = row.lane + 1;
        for (const Edge& edge : row.edges)
            row.width = std::max(row.width, std::max(laneOf(edge.from), laneOf(edge.to)) + 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace CommitGraph
