/*
 * Checks HighlightLayers::uppermost, which turns overlapping highlights into stretches, against a
 * slow answer worked out one character at a time. Both answers are flattened to the same form, one
 * highlight index per character of the range and -1 where nothing shows, so they can be compared
 * directly. A table of small cases also pins the exact stretches, while a seeded random set
 * compares the flattened forms alone.
 */
#include "Files/Editor/HighlightLayers.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using HighlightLayers::Shown;

// The highlight showing at each character of [start, end), the last over it, or -1: the
// definition the sweep must agree with.
std::vector<int> byCharacter(const std::vector<Highlight>& highlights, qsizetype start, qsizetype end,
                             const std::vector<bool>& shows) {
    std::vector<int> top(size_t(end - start), -1);
    // Later indexes overwrite earlier ones, so the last highlight over a character wins. The max
    // and min keep `at - start` inside the vector, and a highlight outside the range or of length
    // 0 gives an empty loop.
    for (size_t index = 0; index < highlights.size(); ++index)
        for (qsizetype at = std::max(start, highlights[index].location);
             at < std::min(end, highlights[index].location + highlights[index].length); ++at)
            if (shows[index]) top[size_t(at - start)] = int(index);
    return top;
}

std::vector<int> painted(const std::vector<Shown>& shown, qsizetype start, qsizetype end) {
    std::vector<int> top(size_t(end - start), -1);
    qsizetype last = start;
    for (const Shown& stretch : shown) {
        // `last` begins at `start`, so a stretch before the range fails here too. Stretches may
        // touch: {0, 3} then {3, 6} passes.
        EXPECT_GE(stretch.start, last) << "in order and disjoint";
        EXPECT_LT(stretch.start, stretch.end);
        last = stretch.end;
        for (qsizetype at = stretch.start; at < stretch.end; ++at) top[size_t(at - start)] = int(stretch.highlight);
    }
    EXPECT_LE(last, end);
    return top;
}

TEST(HighlightLayers, TheLastHighlightOverACharacterShows) {
    const auto h = [](qsizetype location, qsizetype length) { return Highlight{location, length, "string"}; };
    const struct {
        const char* name;
        std::vector<Highlight> highlights;
        std::vector<bool> shows;
        qsizetype start, end;
        std::vector<Shown> shown;
    } cases[] = {
        {"nested",
         {h(0, 10), h(2, 6), h(4, 2)},
         {true, true, true},
         0,
         10,
         {{0, 2, 0}, {2, 4, 1}, {4, 6, 2}, {6, 8, 1}, {8, 10, 0}}},
        {"a later one over an earlier", {h(0, 5), h(3, 5)}, {true, true}, 0, 10, {{0, 3, 0}, {3, 8, 1}}},
        {"an earlier one under a later", {h(3, 5), h(0, 5)}, {true, true}, 0, 10, {{0, 5, 1}, {5, 8, 0}}},
        {"one without colour leaves the one below", {h(0, 10), h(2, 2)}, {true, false}, 0, 10, {{0, 10, 0}}},
        {"cut to the range", {h(0, 10), h(8, 10)}, {true, true}, 3, 9, {{3, 8, 0}, {8, 9, 1}}},
        {"gaps stay plain", {h(0, 2), h(5, 1), h(20, 3)}, {true, true, true}, 0, 10, {{0, 2, 0}, {5, 6, 1}}},
        {"empty and outside ones", {h(4, 0), h(-5, 3), h(12, 2)}, {true, true, true}, 0, 10, {}},
        {"ends meeting", {h(0, 3), h(3, 3)}, {true, true}, 0, 10, {{0, 3, 0}, {3, 6, 1}}},
    };
    for (const auto& c : cases) {
        const auto shown =
            HighlightLayers::uppermost(c.highlights, c.start, c.end, [&](size_t index) { return c.shows[index]; });
        // Stricter than the flattened comparison below: {0, 2, 0}, {2, 10, 0} would paint the same
        // as {0, 10, 0} but fails here, so one highlight must come back unsplit.
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(painted(shown, c.start, c.end), byCharacter(c.highlights, c.start, c.end, c.shows)) << c.name;
    }

    // Many overlapping at random agree with the character by character answer.
    std::mt19937 random(7);
    std::vector<Highlight> many;
    std::vector<bool> shows;
    // Starts run from 0 to 299 and lengths from 0 to 119, so some highlights are empty, cross an
    // edge of 50 to 250 or miss it entirely.
    for (int index = 0; index < 400; ++index) {
        const qsizetype location = qsizetype(random() % 300);
        many.push_back(h(location, qsizetype(random() % 120)));
        shows.push_back(random() % 4 != 0);
    }
    const auto shown = HighlightLayers::uppermost(many, 50, 250, [&](size_t index) { return shows[index]; });
    EXPECT_EQ(painted(shown, 50, 250), byCharacter(many, 50, 250, shows));
}

}  // namespace
