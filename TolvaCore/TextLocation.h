/*
 * Three integers compared member by member and hashed over the same members, so equal positions
 * hash alike.
 */
#pragma once

#include <QHashFunctions>

// A position in a text file.
struct TextLocation {
    int line = 0;
    int column = 0;
    int length = 0;
    bool operator==(const TextLocation&) const = default;
};

inline size_t qHash(const TextLocation& location, size_t seed = 0) {
    return qHashMulti(seed, location.line, location.column, location.length);
}
