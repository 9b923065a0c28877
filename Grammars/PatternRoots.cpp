/*
 * Reads just enough query syntax to tell which named node types a pattern can begin at. A
 * recursive reader with one shared position goes from a pattern to its node, and from alternations
 * and groups back to patterns. An empty list and none differ throughout: empty adds no named type,
 * while none means the start is unknown and passes up through every enclosing form. Failing to
 * none is the cautious answer, as the query is then run from the root.
 */
#include "Grammars/PatternRoots.h"

#include <algorithm>

namespace {

using Roots = std::optional<std::vector<QByteArray>>;

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '?' || c == '!';
}

class Reader {
public:
    explicit Reader(QByteArrayView source) : source_(source) {}

    // One pattern with its captures; the reader ends up past them.
    Roots pattern() {
        Roots roots = node();
        skipSpace();
        while (peek() == '@') {
            ++at_;
            skipName();
            skipSpace();
        }
        // A quantifier after the node or its captures gives none, whatever the node's own types
        // are.
        if (peek() == '*' || peek() == '+' || peek() == '?') return std::nullopt;
        return roots;
    }

private:
    // `(call name: (identifier))` gives {"call"}: only the outermost type matters, so the children
    // are skipped unread. A form starting with anything but a quote or an opening bracket gives
    // none.
    Roots node() {
        skipSpace();
        const char c = peek();
        if (c == '"') {
            skipString();
            return std::vector<QByteArray>();
        }
        if (c == '[') return alternation();
        if (c != '(') return std::nullopt;
        ++at_;
        skipSpace();
        const char first = peek();
        if (first == '(' || first == '[' || first == '"') return group();
        const qsizetype start = at_;
        skipName();
        // Copied, since the result outlives the view of the source.
        const QByteArray name = source_.sliced(start, at_ - start).toByteArray();
        if (name.isEmpty() || name == "_") return std::nullopt;
        if (!skipRest()) return std::nullopt;
        return std::vector<QByteArray>{name};
    }

    // The union of the choices: `["if" (block)]` gives {"block"}. A single unknown choice makes
    // the whole unknown.
    Roots alternation() {
        ++at_;
        std::vector<QByteArray> all;
        while (true) {
            skipSpace();
            if (peek() == ']') {
                ++at_;
                return all;
            }
            if (atEnd()) return std::nullopt;
            const Roots choice = pattern();
            if (!choice) return std::nullopt;
            all.insert(all.end(), choice->begin(), choice->end());
        }
    }

    // After a group's "(": one pattern with its text tests, else a sequence of siblings.
    Roots group() {
        // In `((identifier) @a (#eq? @a "b"))` this reads the identifier and its capture; the loop
        // then passes over the text test and returns at the closing bracket.
        Roots roots = pattern();
        while (true) {
            skipSpace();
            if (peek() == ')') {
                ++at_;
                return roots;
            }
            // Anything but a "(#" test here is a sibling, so the group is a sequence.
            if (peek() != '(' || at_ + 1 >= source_.size() || source_[at_ + 1] != '#') return std::nullopt;
            ++at_;
            if (!skipRest()) return std::nullopt;
        }
    }

    // Past the ")" that closes the element the reader is inside.
    bool skipRest() {
        // The opening bracket has already been consumed by the caller. Brackets in strings and
        // comments are stepped over, as counting them would end the element at the wrong place.
        int depth = 1;
        while (!atEnd() && depth > 0) {
            const char c = peek();
            if (c == '"') {
                skipString();
                continue;
            }
            if (c == ';') {
                skipSpace();
                continue;
            }
            if (c == '(' || c == '[') ++depth;
            if (c == ')' || c == ']') --depth;
            ++at_;
        }
        return depth == 0;
    }

    // An escape counts as two characters, so `\"` does not end the string. An unclosed string can
    // leave the position past the end, which `atEnd` allows for.
    void skipString() {
        ++at_;
        while (!atEnd() && peek() != '"') at_ += peek() == '\\' ? 2 : 1;
        ++at_;
    }
    void skipName() {
        while (!atEnd() && isNameCharacter(peek())) ++at_;
    }
    void skipSpace() {
        while (!atEnd()) {
            const char c = peek();
            if (c == ';') {
                while (!atEnd() && peek() != '\n') ++at_;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++at_;
            } else {
                return;
            }
        }
    }
    bool atEnd() const { return at_ >= source_.size(); }
    // The null character at the end equals none of the characters tested for, so callers can peek
    // without checking the end first.
    char peek() const { return atEnd() ? '\0' : source_[at_]; }

    QByteArrayView source_;
    qsizetype at_ = 0;
};

}  // namespace

std::optional<std::vector<QByteArray>> patternRoots(QByteArrayView source) { return Reader(source).pattern(); }
