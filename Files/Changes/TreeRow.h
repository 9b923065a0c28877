#pragma once

#include "Files/Changes/ChangeTree.h"

#include <optional>

// One row of a change tree as a list shows it: the tree's row and what its owner decides
// about it. The owner gives the checkbox its meaning.
struct TreeRow {
    ChangeTree::Row row;
    std::optional<bool> isExpanded;   // none for a row that cannot expand
    std::optional<CheckState> check;  // none: no checkbox and no room for one
    bool isSelected = false;
    int notes = 0;  // review notes on a file row's path
    bool operator==(const TreeRow&) const = default;
};

// What the rows' labels and trailing parts depend on besides the rows.
struct TreeRowLabels {
    QString prefix;  // the project folder inside the repository
    bool groupsByFolder = true;
    bool showsLineCounts = true;
    bool operator==(const TreeRowLabels&) const = default;
};
