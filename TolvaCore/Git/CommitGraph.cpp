#include "TolvaCore/Git/CommitGraph.h"

#include <algorithm>
#include <optional>

namespace CommitGraph {
namespace {

using Edge = CommitGraphRow::Edge;
using Lanes = std::vector<std::optional<QString>>;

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

}  // namespace

std::vector<CommitGraphRow> rows(const std::vector<GitCommit>& commits) { return Layout().append(commits); }

std::vector<CommitGraphRow> Layout::append(const std::vector<GitCommit>& commits) {
    std::vector<CommitGraphRow> rows;
    rows.reserve(commits.size());
    Lanes& lanes = lanes_;
    for (const GitCommit& commit : commits) {
        std::vector<int> waiting;
        for (std::size_t j = 0; j < lanes.size(); ++j)
            if (lanes[j] == commit.hash) waiting.push_back(int(j));
        CommitGraphRow row;
        row.lane = waiting.empty() ? firstFree(lanes) : waiting.front();

        for (std::size_t j = 0; j < lanes.size(); ++j) {
            if (!lanes[j]) continue;
            const int lane = int(j);
            if (*lanes[j] == commit.hash)
                row.edges.push_back({Edge::Top{lane}, Edge::Dot{}, lane});
            else
                row.edges.push_back({Edge::Top{lane}, Edge::Bottom{lane}, lane});
        }
        for (int lane : waiting) lanes[lane].reset();

        for (qsizetype index = 0; index < commit.parents.size(); ++index) {
            const QString& parent = commit.parents[index];
            if (index == 0) {
                lanes[row.lane] = parent;
                row.edges.push_back({Edge::Dot{}, Edge::Bottom{row.lane}, row.lane});
                continue;
            }
            const auto holding = std::find(lanes.begin(), lanes.end(), parent);
            if (holding != lanes.end()) {
                const int lane = int(holding - lanes.begin());
                row.edges.push_back({Edge::Dot{}, Edge::Bottom{lane}, lane});
                continue;
            }
            const int lane = firstFree(lanes);
            lanes[lane] = parent;
            row.edges.push_back({Edge::Dot{}, Edge::Bottom{lane}, lane});
        }
        while (!lanes.empty() && !lanes.back()) lanes.pop_back();

        row.width = row.lane + 1;
        for (const Edge& edge : row.edges)
            row.width = std::max(row.width, std::max(laneOf(edge.from), laneOf(edge.to)) + 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace CommitGraph
