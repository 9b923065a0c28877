/*
 * Checks how CommitGraph turns a list of commits, children before parents, into rows of a dot, the
 * lines through the row and a width in lanes. Small histories are compared with rows written out
 * by hand. Larger ones are checked by rules that hold between neighbouring rows, chiefly that the
 * lanes leaving one row's bottom are those entering the next row's top. The same rules are then
 * applied to many lanes folded into one, and paged layout is compared with layout in one go.
 */
#include "TolvaCore/Git/CommitGraph.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <set>

using Edge = CommitGraphRow::Edge;
using Top = Edge::Top;
using Bottom = Edge::Bottom;
using Dot = Edge::Dot;

namespace {

// Only the hash and the parents matter to the layout tests; the other fields stay empty.
GitCommit commit(const QString& hash, const QStringList& parents) { return {hash, parents, {}, {}, {}, {}, {}}; }

}  // namespace

TEST(CommitGraph, LaysOutLanes) {
    struct Case {
        const char* name;
        std::vector<GitCommit> commits;
        std::vector<CommitGraphRow> rows;
    };
    // A row reads as its dot's lane, its edges and its width; an edge as from, to and the lane
    // that gives its colour. Lines from the top come first, then the dot's lines to its parents.
    // In "merge", m sends a to lane 0 and b to lane 1. A first parent stays in its child's lane
    // even if another lane waits for it, so a still sends p down lane 0 while lane 1 waits for p
    // too. An extra parent joins the waiting lane instead, as the last case shows.
    const Case cases[] = {
        {"empty", {}, {}},
        {"single root", {commit("r", {})}, {{0, {}, 1}}},
        {"linear",
         {commit("c", {"b"}), commit("b", {"a"}), commit("a", {})},
         {{0, {{Dot{}, Bottom{0}, 0}}, 1},
          {0, {{Top{0}, Dot{}, 0}, {Dot{}, Bottom{0}, 0}}, 1},
          {0, {{Top{0}, Dot{}, 0}}, 1}}},
        {"merge",
         {commit("m", {"a", "b"}), commit("b", {"p"}), commit("a", {"p"}), commit("p", {})},
         {{0, {{Dot{}, Bottom{0}, 0}, {Dot{}, Bottom{1}, 1}}, 2},
          {1, {{Top{0}, Bottom{0}, 0}, {Top{1}, Dot{}, 1}, {Dot{}, Bottom{1}, 1}}, 2},
          {0, {{Top{0}, Dot{}, 0}, {Top{1}, Bottom{1}, 1}, {Dot{}, Bottom{0}, 0}}, 2},
          // Both lanes wait for p: it takes the lower one and the higher one is freed.
          {0, {{Top{0}, Dot{}, 0}, {Top{1}, Dot{}, 1}}, 2}}},
        {"two tips",
         {commit("x", {"p"}), commit("y", {"q"}), commit("p", {}), commit("q", {})},
         {{0, {{Dot{}, Bottom{0}, 0}}, 1},
          {1, {{Top{0}, Bottom{0}, 0}, {Dot{}, Bottom{1}, 1}}, 2},
          {0, {{Top{0}, Dot{}, 0}, {Top{1}, Bottom{1}, 1}}, 2},
          {1, {{Top{1}, Dot{}, 1}}, 2}}},
        {"a freed middle lane is reused",
         {commit("a", {"z"}), commit("b", {"y"}), commit("c", {"x"}), commit("y", {}), commit("d", {"w"})},
         {{0, {{Dot{}, Bottom{0}, 0}}, 1},
          {1, {{Top{0}, Bottom{0}, 0}, {Dot{}, Bottom{1}, 1}}, 2},
          {2, {{Top{0}, Bottom{0}, 0}, {Top{1}, Bottom{1}, 1}, {Dot{}, Bottom{2}, 2}}, 3},
          {1, {{Top{0}, Bottom{0}, 0}, {Top{1}, Dot{}, 1}, {Top{2}, Bottom{2}, 2}}, 3},
          {1, {{Top{0}, Bottom{0}, 0}, {Top{2}, Bottom{2}, 2}, {Dot{}, Bottom{1}, 1}}, 3}}},
        {"an extra parent already waited for joins its lane",
         {commit("a", {"p"}), commit("m", {"q", "p"}), commit("q", {"p"})},
         {{0, {{Dot{}, Bottom{0}, 0}}, 1},
          {1, {{Top{0}, Bottom{0}, 0}, {Dot{}, Bottom{1}, 1}, {Dot{}, Bottom{0}, 0}}, 2},
          {1, {{Top{0}, Bottom{0}, 0}, {Top{1}, Dot{}, 1}, {Dot{}, Bottom{1}, 1}}, 2}}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommitGraph::rows(c.commits), c.rows) << c.name;
}

// Over a long generated history: every line that leaves a row's bottom enters the next
// row's top in the same lane, every dot is entered by the lanes that waited for it, and
// widths cover every piece.
TEST(CommitGraph, PiecesJoinUpOverTenThousandCommits) {
    // The fixed seed gives the same history on each run.
    QRandomGenerator random(7);
    std::vector<GitCommit> commits;
    std::vector<QString> open = {"c0"};  // commits still to be listed, newest first
    int next = 1;
    while (commits.size() < 10000 && !open.empty()) {
        // Picks among the first three open commits at most, so branches interleave. A commit
        // becomes open only once a child is listed or as a new tip, which keeps children before
        // parents.
        const std::size_t pick = random.bounded(quint32(std::min<std::size_t>(open.size(), 3)));
        const QString hash = open[pick];
        open.erase(open.begin() + qsizetype(pick));
        QStringList parents;
        // The commits listed once 9991 are in place are roots, so lines also end. Before that one
        // in ten is a merge, and each commit has at least one parent, so open can't run empty
        // early.
        const int parentCount = commits.size() > 9990 ? 0 : random.bounded(10) == 0 ? 2 : 1;
        for (int p = 0; p < parentCount; ++p) {
            if (p == 1 && !open.empty() && random.bounded(2) == 0) {
                // Picks a parent that is already open and doesn't add it again, or its hash would
                // be listed twice. The pick may be the first parent, pushed just before, so a
                // commit can name the same parent twice.
                parents << open[random.bounded(quint32(open.size()))];
                continue;
            }
            const QString parent = QStringLiteral("c%1").arg(next++);
            parents << parent;
            open.push_back(parent);
        }
        if (random.bounded(50) == 0) open.insert(open.begin(), QStringLiteral("c%1").arg(next++));  // a new tip
        commits.push_back(commit(hash, parents));
    }
    const std::vector<CommitGraphRow> rows = CommitGraph::rows(commits);
    ASSERT_EQ(rows.size(), commits.size());
    // Lanes at the bottom of the previous row; empty at first, so the first row may have no line
    // from above.
    std::set<int> leaving;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CommitGraphRow& row = rows[i];
        std::set<int> entering, toDot, bottoms;
        for (const Edge& edge : row.edges) {
            // An end at the dot has no lane of its own and takes the row's.
            const auto laneOf = [&](const Edge::End& end) {
                if (const auto* top = std::get_if<Top>(&end)) return top->lane;
                if (const auto* bottom = std::get_if<Bottom>(&end)) return bottom->lane;
                return row.lane;
            };
            EXPECT_LT(std::max(laneOf(edge.from), laneOf(edge.to)), row.width);
            if (const auto* top = std::get_if<Top>(&edge.from)) {
                entering.insert(top->lane);
                if (std::holds_alternative<Dot>(edge.to)) toDot.insert(top->lane);
                // A line from above keeps the colour of the lane it comes down, even where it ends
                // at the dot.
                EXPECT_EQ(edge.colorLane, top->lane);
            }
            if (const auto* bottom = std::get_if<Bottom>(&edge.to)) bottoms.insert(bottom->lane);
        }
        ASSERT_EQ(entering, leaving) << "row " << i;
        if (!toDot.empty()) {
            // The set is sorted, so its first entry is the lowest waiting lane: with lanes 0 and 1
            // both waiting, the dot sits in 0.
            EXPECT_EQ(*toDot.begin(), row.lane);
        }
        // A new tip takes the lowest free lane, so with two lanes in use it lands in lane 2 at the
        // furthest.
        EXPECT_LE(row.lane, int(leaving.size()));
        leaving = bottoms;
    }
    // Laid out in pages, the rows are the same.
    for (std::size_t page : {std::size_t(1), std::size_t(200), std::size_t(3333)}) {
        // One Layout serves all pages of a run and has to carry the waiting lanes from one append
        // to the next. With pages of 3333, the fourth holds a single commit.
        CommitGraph::Layout layout;
        std::vector<CommitGraphRow> paged;
        for (std::size_t start = 0; start < commits.size(); start += page) {
            const std::vector<GitCommit> part(commits.begin() + qsizetype(start),
                                              commits.begin() + qsizetype(std::min(start + page, commits.size())));
            for (CommitGraphRow& row : layout.append(part)) paged.push_back(std::move(row));
        }
        EXPECT_EQ(paged, rows) << "pages of " << page;
    }
}

// A merge of many branches, each a root, listed after it: past the fold its lanes are drawn as
// one, so no row is wider than the fold or holds more than a line a shown lane and two, and the
// lines still join from row to row.
TEST(CommitGraph, LanesPastTheFoldAreDrawnAsOne) {
    const int branches = 3 * CommitGraph::foldedLane;
    QStringList parents;
    for (int branch = 0; branch < branches; ++branch) parents << QStringLiteral("p%1").arg(branch);
    std::vector<GitCommit> commits{commit("m", parents)};
    // Listed from the last branch to the first, so the folded lanes empty before the shown ones
    // and the final dot is in lane 0.
    for (int branch = branches - 1; branch >= 0; --branch) commits.push_back(commit(parents[branch], {}));
    const std::vector<CommitGraphRow> rows = CommitGraph::rows(commits);
    ASSERT_EQ(rows.size(), commits.size());
    // Each lane below the fold has its own line, and the remaining two thirds of the branches
    // share one more.
    EXPECT_EQ(rows.front().width, CommitGraph::foldedLane + 1);
    EXPECT_EQ(rows.front().edges.size(), std::size_t(CommitGraph::foldedLane + 1));
    std::multiset<int> leaving;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CommitGraphRow& row = rows[i];
        EXPECT_LE(row.width, CommitGraph::foldedLane + 1) << "row " << i;
        EXPECT_LE(row.edges.size(), std::size_t(CommitGraph::foldedLane + 3)) << "row " << i;
        std::multiset<int> entering, bottoms;
        for (const Edge& edge : row.edges) {
            if (const auto* top = std::get_if<Top>(&edge.from)) entering.insert(top->lane);
            if (const auto* bottom = std::get_if<Bottom>(&edge.to)) bottoms.insert(bottom->lane);
        }
        // Compared as sets because the folded lane can be entered twice in a row, by a line to the
        // dot and by one passing it, where the row above drew a single line.
        EXPECT_EQ(std::set<int>(entering.begin(), entering.end()), std::set<int>(leaving.begin(), leaving.end()))
            << "row " << i;
        leaving = bottoms;
    }
    EXPECT_EQ(rows.back().lane, 0);
    EXPECT_EQ(rows[1].lane, CommitGraph::foldedLane) << "the last branch is drawn in the folded lane";
}
