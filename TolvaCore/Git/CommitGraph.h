#pragma once

#include "TolvaCore/Git/GitRecords.h"

#include <optional>
#include <variant>
#include <vector>

// The lines of the commit graph beside one log row.
struct CommitGraphRow {
    struct Edge {
        struct Top {
            int lane;
            friend bool operator==(const Top&, const Top&) = default;
        };
        struct Bottom {
            int lane;
            friend bool operator==(const Bottom&, const Bottom&) = default;
        };
        struct Dot {
            friend bool operator==(const Dot&, const Dot&) = default;
        };
        using End = std::variant<Top, Bottom, Dot>;

        End from;
        End to;
        int colorLane = 0;
        friend bool operator==(const Edge&, const Edge&) = default;
    };

    int lane = 0;  // the lane of the commit's dot
    std::vector<Edge> edges;
    int width = 1;  // lanes the row needs
    friend bool operator==(const CommitGraphRow&, const CommitGraphRow&) = default;
};

// Lays out the graph in one pass over commits in log order, a row depending only on the
// commits above it. Lanes from `foldedLane` on are drawn as that one lane: below a merge of
// thousands of branches a row holds a few dozen lines, not thousands.
namespace CommitGraph {

inline constexpr int foldedLane = 24;

// The lanes open below the rows laid out so far: the rows of further commits follow from them
// alone, so a page appended to a long log is laid out without the rows above it.
class Layout {
public:
    // The rows of the commits that follow those already laid out.
    std::vector<CommitGraphRow> append(const std::vector<GitCommit>& commits);

private:
    std::vector<std::optional<QString>> lanes_;  // the parent each lane waits for
};

std::vector<CommitGraphRow> rows(const std::vector<GitCommit>& commits);

}  // namespace CommitGraph
