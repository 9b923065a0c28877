/*
 * Splits both lines into tokens, finds their longest common subsequence and returns the stretches
 * outside it as ranges. Tokens are compared by their normalized text, but ranges always refer to
 * the line as given, so they can be applied to it directly. For "int a = 1;" and "int b = 1;" 9 of
 * 10 units are common, and each side gets one range at 4 of length 1.
 */
#include "TolvaCore/Git/WordDiff.h"

namespace WordDiff {
namespace {

enum class TokenClass { blank, word, single };

// Every unit from 128 up counts as part of a word, which keeps both halves of a surrogate pair,
// and a combining mark with its letter, in one token.
TokenClass classOf(char16_t unit) {
    if (unit == u'\t' || unit == u' ') return TokenClass::blank;
    if ((unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
        unit == u'_' || unit >= 128)
        return TokenClass::word;
    return TokenClass::single;
}

struct Token {
    TextRange range;
    QString key;  // the canonical form it is compared by
};

// None when the line has more tokens than the limit.
std::optional<std::vector<Token>> tokens(const QString& line) {
    std::vector<Token> found;
    for (qsizetype at = 0; at < line.size();) {
        const TokenClass kind = classOf(line[at].unicode());
        qsizetype end = at + 1;
        // Blanks and words run on as long as the class stays the same; a punctuation character is
        // always a token by itself, so "))" gives two.
        if (kind != TokenClass::single)
            while (end < line.size() && classOf(line[end].unicode()) == kind) ++end;
        // A line of exactly 300 tokens passes, the 301st ends the work. This bounds the table in
        // `changes` to 301 by 301 entries.
        if (found.size() == std::size_t(tokenLimit)) return std::nullopt;
        QString text = line.mid(at, end - at);
        // A composed "é" and an "e" with a combining accent get the same key, so a difference in
        // encoding alone isn't marked.
        if (kind == TokenClass::word) text = text.normalized(QString::NormalizationForm_C);
        found.push_back({{at, end - at}, std::move(text)});
        at = end;
    }
    return found;
}

std::vector<TextRange> changed(const std::vector<Token>& tokens, const std::vector<bool>& common) {
    std::vector<TextRange> ranges;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (common[i]) continue;
        // Changed neighbours merge into one range; a common token between them, even a single
        // blank, keeps them apart.
        if (!ranges.empty() && ranges.back().end() == tokens[i].range.location)
            ranges.back().length += tokens[i].range.length;
        else
            ranges.push_back(tokens[i].range);
    }
    return ranges;
}

}  // namespace

std::optional<std::pair<std::vector<TextRange>, std::vector<TextRange>>> changes(const QString& oldLine,
                                                                                 const QString& newLine) {
    const std::optional<std::vector<Token>> olds = tokens(oldLine), news = tokens(newLine);
    if (!olds || !news || olds->empty() || news->empty()) return std::nullopt;
    const std::size_t n = olds->size(), m = news->size();
    // Longest common subsequence, filled from the end.
    std::vector<int> table((n + 1) * (m + 1), 0);
    // at(i, j) is the length of the longest common subsequence of the old tokens from i and the
    // new tokens from j. The extra row and column stay 0 for an exhausted side.
    const auto at = [&](std::size_t i, std::size_t j) -> int& { return table[i * (m + 1) + j]; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = (*olds)[i].key == (*news)[j].key ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));

    std::vector<bool> oldCommon(n, false), newCommon(m, false);
    qsizetype commonLength = 0;
    // Walks forward along a best path through the table; on a tie the old side advances first.
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if ((*olds)[i].key == (*news)[j].key) {
            oldCommon[i] = newCommon[j] = true;
            commonLength += (*olds)[i].range.length;
            ++i;
            ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
            ++j;
        } else {
            ++i;
        }
    }
    const qsizetype longest = std::max(oldLine.size(), newLine.size());
    // Similarity is measured in code units, blanks included, against the longer line: with 10
    // units, 4 common ones are enough and 3 are not. Equal lines have nothing to mark and also
    // give none.
    if (longest < 1 || double(commonLength) / double(longest) < minimumSimilarity || commonLength >= longest)
        return std::nullopt;
    return std::pair(changed(*olds, oldCommon), changed(*news, newCommon));
}

}  // namespace WordDiff
