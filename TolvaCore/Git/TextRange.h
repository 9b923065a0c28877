#pragma once

#include <QHashFunctions>
#include <QtGlobal>

// A span of a text in UTF-16 code units.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

inline size_t qHash(const TextRange& range, size_t seed = 0) { return qHashMulti(seed, range.location, range.length); }
