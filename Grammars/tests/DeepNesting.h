#pragma once

// Markdown nested deeper than the grammar's scanner can keep in its saved state, as a file,
// a diff or an agent's reply may hold it.

#include <QString>

#include <algorithm>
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

// `opening` and `closing` each `depth` times around "x", over lines of `perLine` of them
// (`closingPerLine` of the closings when given): no line is long, the nesting is as deep as
// the brackets go. A letter ends each line of openings and starts each line of closings, so
// that emphasis opens and closes there.
inline QString spread(const QString& opening, const QString& closing, int depth, int perLine, int closingPerLine = 0) {
    if (closingPerLine == 0) closingPerLine = perLine;
    QString text;
    for (int done = 0; done < depth; done += perLine)
        text += opening.repeated(std::min(perLine, depth - done)) + QStringLiteral("a\n");
    text += QStringLiteral("x\n");
    for (int done = 0; done < depth; done += closingPerLine)
        text += QStringLiteral("b") + closing.repeated(std::min(closingPerLine, depth - done)) + u'\n';
    return text;
}

// Pictures and emphasis inside each other, as deep as a text's brackets go (a link holds no
// other link, so links nest once).
inline std::vector<Markdown> inlineMarkdown() {
    return {
        {"100000 nested pictures", spread("![", "](u)", 100'000, 5'000, 2'500)},
        {"a link around 60000 nested pictures",
         u'[' + spread("![", "](u)", 60'000, 5'000, 2'500) + QStringLiteral("](v)\n")},
        {"100000 strong emphases", spread("**", "**", 100'000, 500)},
        {"60000 emphases and pictures", spread("![*", "*](u)", 30'000, 3'000)},
    };
}

}  // namespace deep_nesting
