#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

// The old and new numbers shown for one line of a diff.
struct GutterLabel {
    std::optional<int> oldNumber;
    std::optional<int> newNumber;
    friend bool operator==(const GutterLabel&, const GutterLabel&) = default;
};

// The labels of every line, shared by a rendering and the views that show it: a diff's
// millions of lines are neither copied nor compared for each view.
using GutterLabels = std::shared_ptr<const std::vector<GutterLabel>>;

size_t qHash(const GutterLabel& label, size_t seed = 0);
