/*
 * Turns query source into a CompiledQuery and later decides whether a match that tree-sitter found
 * by shape also passes its pattern's text tests. Compiling walks the patterns in index order,
 * reading each one's predicate steps and begin types, then copies the capture names in id order.
 * Both lists are therefore indexed directly by the numbers a match carries. When a match is
 * tested, its pattern's predicates are looked up, the captured nodes' text is cut from the same
 * text the tree was parsed from, and each result is compared with the predicate's negation.
 */
#include "Grammars/GrammarConfiguration.h"

#include "Grammars/PatternRoots.h"

#include <algorithm>
#include <span>

namespace {

QString stringOf(const TSQuery* query, uint32_t id) {
    uint32_t length = 0;
    const char* text = ts_query_string_value_for_id(query, id, &length);
    return QString::fromUtf8(text, length);
}

// One pattern's steps, split at their "Done" ends into predicates and directives. Text tests
// this program does not know ("#is-not? local", "#not-kind-eq?") and the directives other
// than "#set!" leave matches as they are.
QueryPattern readPattern(const TSQuery* query, uint32_t index) {
    QueryPattern pattern;
    uint32_t count = 0;
    const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(query, index, &count);
    // For `(#eq? @a "b")` the steps are name, capture, string, Done at indices 0 to 3: `call`
    // spans the first three and the next call starts at 4.
    for (uint32_t first = 0; first < count;) {
        uint32_t end = first;
        while (end < count && steps[end].type != TSQueryPredicateStepTypeDone) ++end;
        const std::span<const TSQueryPredicateStep> call(steps + first, end - first);
        first = end + 1;
        if (call.empty() || call[0].type != TSQueryPredicateStepTypeString) continue;
        const QString name = stringOf(query, call[0].value_id);
        // Index 0 is the call's own name, so operands start at 1. A capture or an operand past the
        // end gives none.
        auto argument = [&](std::size_t i) -> std::optional<QString> {
            if (i >= call.size() || call[i].type != TSQueryPredicateStepTypeString) return std::nullopt;
            return stringOf(query, call[i].value_id);
        };
        if (name == u"set!") {
            // A key without a value is kept with none: `(#set! injection.combined)` is seen by
            // `hasProperty`, though `property` returns none for it.
            if (const auto key = argument(1)) pattern.properties.emplace_back(*key, argument(2));
            continue;
        }
        // Every test handled below takes a capture first and at least one operand after it, so
        // `call[2]` can be read without another check.
        if (call.size() < 3 || call[1].type != TSQueryPredicateStepTypeCapture) continue;
        QueryPredicate predicate;
        predicate.capture = call[1].value_id;
        predicate.negated = name.startsWith(u"not-");
        // "not-eq?" is stored as an `equal` test with `negated` set, so the kinds need no negative
        // twins.
        const QString test = predicate.negated ? name.sliced(4) : name;
        if (test == u"eq?") {
            predicate.kind = QueryPredicate::Kind::equal;
            if (call[2].type == TSQueryPredicateStepTypeCapture)
                predicate.otherCapture = call[2].value_id;
            else
                predicate.text = stringOf(query, call[2].value_id);
        } else if (test == u"match?" || test == u"lua-match?") {
            predicate.kind = QueryPredicate::Kind::match;
            predicate.pattern = QRegularExpression(argument(2).value_or(QString()));
        } else if (test == u"any-of?") {
            predicate.kind = QueryPredicate::Kind::anyOf;
            // The choices follow the name and the capture; operands that are not strings are left
            // out.
            for (std::size_t i = 2; i < call.size(); ++i)
                if (const auto choice = argument(i)) predicate.choices.append(*choice);
        } else {
            continue;
        }
        pattern.predicates.push_back(std::move(predicate));
    }
    return pattern;
}

// The plain outcome of the test for one node's text. Negation is left to `holds`, so this must not
// apply it as well.
bool passes(const QueryPredicate& predicate, const QString& value, const TSQueryMatch& match, const QString& text) {
    switch (predicate.kind) {
    case QueryPredicate::Kind::equal:
        if (!predicate.otherCapture) return value == predicate.text;
        // Only the first node of the other capture is compared, even when the match holds several.
        for (uint16_t i = 0; i < match.capture_count; ++i)
            if (match.captures[i].index == *predicate.otherCapture)
                return value == nodeText(match.captures[i].node, text);
        // The other capture took no node in this match: "#eq?" fails and "#not-eq?" passes.
        return false;
    // The expression may match anywhere in the value; a test of the whole text needs its own
    // anchors.
    case QueryPredicate::Kind::match: return predicate.pattern.match(value).hasMatch();
    case QueryPredicate::Kind::anyOf: return predicate.choices.contains(value);
    }
    return false;
}

}  // namespace

// Bytes 6 to 14 are units 3 to 7, four units of text. A range that does not fit `text` gives an
// empty string instead of reaching `sliced`, which requires valid bounds.
QString nodeText(TSNode node, const QString& text) {
    const qsizetype start = ts_node_start_byte(node) / 2;
    const qsizetype end = ts_node_end_byte(node) / 2;
    if (end > text.size() || start > end) return {};
    return text.sliced(start, end - start);
}

// The first entry wins when a key is set twice. None means either no such key or a key without a
// value; `hasProperty` tells the two apart.
std::optional<QString> QueryPattern::property(QStringView key) const {
    for (const auto& [name, value] : properties)
        if (name == key) return value;
    return std::nullopt;
}

bool CompiledQuery::hasCombinedPattern() const {
    return std::any_of(patterns.begin(), patterns.end(),
                       [](const QueryPattern& pattern) { return pattern.hasProperty(u"injection.combined"); });
}

bool QueryPattern::hasProperty(QStringView key) const {
    return std::any_of(properties.begin(), properties.end(), [&](const auto& entry) { return entry.first == key; });
}

// Every node of a tested capture must pass, so one failing node of a repeated capture rejects the
// match. A predicate whose capture has no node in the match rejects nothing.
bool CompiledQuery::holds(const TSQueryMatch& match, const QString& text) const {
    for (const QueryPredicate& predicate : patterns[match.pattern_index].predicates) {
        for (uint16_t i = 0; i < match.capture_count; ++i) {
            if (match.captures[i].index != predicate.capture) continue;
            // Equal values mean failure: a plain test that did not pass, or a negated one that
            // did.
            if (passes(predicate, nodeText(match.captures[i].node, text), match, text) == predicate.negated)
                return false;
        }
    }
    return true;
}

// No list means any type may begin a match, while an empty list means no named node can. The two
// must stay distinct, since callers skip the root when this is false.
bool CompiledQuery::mayBeginAt(QByteArrayView type) const {
    return !roots || std::find(roots->begin(), roots->end(), type) != roots->end();
}

std::optional<CompiledQuery> compileQuery(const TSLanguage* language, const QByteArray& source) {
    uint32_t errorOffset = 0;
    TSQueryError error = TSQueryErrorNone;
    CompiledQuery compiled;
    compiled.query.reset(ts_query_new(language, source.constData(), uint32_t(source.size()), &errorOffset, &error));
    if (!compiled.query) return std::nullopt;
    const TSQuery* query = compiled.query.get();
    // Starts as an empty list, not as none, so that patterns can add to it.
    compiled.roots.emplace();
    for (uint32_t i = 0; i < ts_query_pattern_count(query); ++i) {
        compiled.patterns.push_back(readPattern(query, i));
        // The slice runs to the end of the source, not of the pattern; `patternRoots` reads just
        // the first pattern in it.
        const auto roots = patternRoots(QByteArrayView(source).sliced(ts_query_start_byte_for_pattern(query, i)));
        // One pattern that may begin anywhere settles it for the whole query: once reset, the list
        // is not filled again by later patterns.
        if (!roots)
            compiled.roots.reset();
        else if (compiled.roots)
            compiled.roots->insert(compiled.roots->end(), roots->begin(), roots->end());
    }
    for (uint32_t i = 0; i < ts_query_capture_count(query); ++i) {
        uint32_t length = 0;
        const char* name = ts_query_capture_name_for_id(query, i, &length);
        compiled.captureNames.push_back(QString::fromUtf8(name, length));
    }
    return compiled;
}
