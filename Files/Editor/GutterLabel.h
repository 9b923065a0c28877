#pragma once

#include <QtGlobal>

#include <optional>

// The old and new numbers shown for one line of a diff.
struct GutterLabel {
    std::optional<int> oldNumber;
    std::optional<int> newNumber;
    friend bool operator==(const GutterLabel&, const GutterLabel&) = default;
};

size_t qHash(const GutterLabel& label, size_t seed = 0);
