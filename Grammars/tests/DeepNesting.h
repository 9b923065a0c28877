#pragma once

// Markdown nested deeper than the grammar's scanner can keep in its saved state, as a file,
// a diff or an agent's reply may hold it.

#include <QString>

#include <vector>

namespace deep_nesting {

struct Markdown {
    const char* name;
    QString text;
};

inline QString quotes(int depth) { return QString(">").repeated(depth) + " deep\n\nafter\n"; }

// Each item's content column is where the next one's marker stands.
inline QString listLevels(int depth) {
    QString text;
    for (int level = 0; level < depth; ++level) text += QString(" ").repeated(2 * level) + "- item\n";
    return text;
}

inline std::vector<Markdown> markdown() {
    return {
        {"300 quotes", quotes(300)},
        {"500 quotes", quotes(500)},
        {"5000 quotes", quotes(5000)},
        {"400 list levels", listLevels(400)},
        {"400 list levels on a line", QString("- ").repeated(400) + "x\n"},
    };
}

}  // namespace deep_nesting
