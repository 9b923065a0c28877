#include "Grammars/SyntaxTree.h"

#include "Grammars/GrammarConfiguration.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <tuple>

namespace {

// Injected languages go at most this many layers below the text's own.
constexpr int nestingLimit = 4;
// What tree-sitter is handed per read.
constexpr qsizetype readChunk = 4096;
// Highlights begin at most this many levels below where their query starts. The cursor keeps
// a match open for every level above the node it is at, so nesting tens of thousands deep
// (a run of stars, of brackets) costs the square of its depth; code rarely nests past a
// hundred, and what lies deeper is shown without colours.
constexpr uint32_t deepestHighlight = 1000;
// A parse gives up past this much work, measured two ways, and the text is shown without
// colours: in the parser's checks of its progress (one per hundred steps) per unit of the text
// it reads, never fewer than the floor, for code takes about one check per hundred units and
// some broken code makes the recovery take the square of its length in steps; and in the
// processor time of its thread per unit it has read so far, past a floor, for in other broken
// code each step of the recovery goes over all it has recovered so far, or the steps go on
// where they are. Code takes under half a microsecond a unit, sound nesting of any depth up to
// ten on a busy machine.
constexpr uint64_t parseChecksPerHundredUnits = 16;
constexpr uint64_t fewestParseChecks = 10'000;
constexpr std::chrono::nanoseconds parseTimePerUnitRead{20'000};
constexpr std::chrono::nanoseconds leastParseTime = std::chrono::milliseconds(100);

// The processor time the calling thread has used: unlike the clock's, it does not run on
// while other programs have the processor.
std::chrono::nanoseconds threadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

const char* readText(void* payload, uint32_t byte, TSPoint, uint32_t* bytesRead) {
    const QString& text = *static_cast<const QString*>(payload);
    const qsizetype unit = byte / 2;
    if (unit >= text.size()) {
        *bytesRead = 0;
        return "";
    }
    *bytesRead = uint32_t(std::min(readChunk, text.size() - unit) * 2);
    return reinterpret_cast<const char*>(text.constData() + unit);
}

TSInput inputOf(const QString& text) {
    return {const_cast<QString*>(&text), readText, TSInputEncodingUTF16LE, nullptr};
}

// What a parse may still do: it stops when its owner interrupts it or its work runs out.
struct ParseBudget {
    const size_t* interruption;
    uint64_t checksLeft;
    uint32_t firstByte;  // of the text the parse reads
    uint64_t units;
    std::chrono::nanoseconds started = threadTime();
    uint64_t unitsRead = 0;

    ParseBudget(const size_t* interruption, uint32_t firstByte, uint64_t units)
        : interruption(interruption), checksLeft(std::max(fewestParseChecks, units * parseChecksPerHundredUnits / 100)),
          firstByte(firstByte), units(units) {}

    static bool spent(TSParseState* state) {
        auto& budget = *static_cast<ParseBudget*>(state->payload);
        if (budget.interruption && __atomic_load_n(budget.interruption, __ATOMIC_RELAXED) != 0) return true;
        if (budget.checksLeft == 0) return true;
        --budget.checksLeft;
        if (state->current_byte_offset > budget.firstByte)
            budget.unitsRead = std::max(
                budget.unitsRead, std::min(budget.units, uint64_t(state->current_byte_offset - budget.firstByte) / 2));
        return threadTime() - budget.started > leastParseTime + parseTimePerUnitRead * int64_t(budget.unitsRead);
    }
};

TSPoint pointAt(const LineStarts& lines, qsizetype offset) {
    const qsizetype row = lines.lineContaining(offset);
    return {uint32_t(row), uint32_t((offset - lines.starts[std::size_t(row)]) * 2)};
}

struct ParserRelease {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeRelease {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
struct CursorRelease {
    void operator()(TSQueryCursor* cursor) const { ts_query_cursor_delete(cursor); }
};
using Cursor = std::unique_ptr<TSQueryCursor, CursorRelease>;

TSRange rangeOf(TSNode node) {
    return {ts_node_start_point(node), ts_node_end_point(node), ts_node_start_byte(node), ts_node_end_byte(node)};
}

// The node's range without its children's, as an injection that leaves children out reads it.
void appendWithoutChildren(TSNode node, std::vector<TSRange>& ranges) {
    TSRange current = rangeOf(node);
    for (uint32_t i = 0; i < ts_node_child_count(node); ++i) {
        const TSNode child = ts_node_child(node, i);
        if (ts_node_start_byte(child) > current.start_byte)
            ranges.push_back(
                {current.start_point, ts_node_start_point(child), current.start_byte, ts_node_start_byte(child)});
        current.start_byte = ts_node_end_byte(child);
        current.start_point = ts_node_end_point(child);
    }
    if (current.end_byte > current.start_byte) ranges.push_back(current);
}

// Where a query over text[start, end) of the tree runs from. From the root, tree-sitter's
// cursor steps one by one through every child before the range, so a long file costs each
// query the whole file; when no pattern can begin at the root, its children that meet the
// range are queried one by one instead, with the same matches in the same order.
std::vector<TSNode> queryStarts(const CompiledQuery& query, TSTree* tree, uint32_t start, uint32_t end) {
    const TSNode root = ts_tree_root_node(tree);
    if (query.mayBeginAt(ts_node_type(root))) return {root};
    std::vector<TSNode> children;
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    if (ts_tree_cursor_goto_first_child_for_byte(&cursor, start) >= 0) {
        do {
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            if (ts_node_start_byte(child) >= end) break;
            children.push_back(child);
        } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
    return children;
}

}  // namespace

// One language's parse over its ranges of the text, with the layers injected into it.
struct SyntaxLayer {
    const GrammarConfiguration* configuration = nullptr;
    int depth = 0;
    std::vector<TSRange> ranges;  // empty: the whole text
    TSRange extent{};             // of the injection's match in the layer above: what an edit must miss
    std::unique_ptr<TSParser, ParserRelease> parser{ts_parser_new()};
    std::unique_ptr<TSTree, TreeRelease> tree;
    std::vector<std::unique_ptr<SyntaxLayer>> injected;
    // The byte ranges the edits since the last parse put in, where they are now.
    std::vector<std::pair<uint32_t, uint32_t>> edits;
    // While it is not 0, parses stop and no layer is injected.
    const size_t* interruption = nullptr;
    // False when an interruption left injections of this layer, or of those below it, unmade.
    bool isWhole = true;

    // None when the parser refuses the language or the parse was interrupted.
    static std::unique_ptr<SyntaxLayer> make(const GrammarConfiguration* configuration, int depth,
                                             std::vector<TSRange> ranges, TSRange extent, const QString& text,
                                             const size_t* interruption) {
        auto layer = std::make_unique<SyntaxLayer>();
        layer->configuration = configuration;
        layer->depth = depth;
        layer->ranges = std::move(ranges);
        layer->extent = extent;
        layer->setInterruption(interruption);
        if (!ts_parser_set_language(layer->parser.get(), configuration->language)) return nullptr;
        if (!layer->ranges.empty() &&
            !ts_parser_set_included_ranges(layer->parser.get(), layer->ranges.data(), uint32_t(layer->ranges.size())))
            return nullptr;
        if (!layer->parse(text)) return nullptr;
        return layer;
    }

    bool parse(const QString& text) {
        TSTree* parsed = parseWithinBudget(text);
        if (!parsed) return false;
        tree.reset(parsed);
        injectWhole(text);
        return true;
    }

    void injectWhole(const QString& text) {
        injected.clear();
        isWhole = true;
        inject(text, {});
    }

    void setInterruption(const size_t* flag) {
        interruption = flag;
        for (const auto& layer : injected) layer->setInterruption(flag);
    }

    // The new tree, or none when the parse was interrupted or ran out of work; the parser then
    // starts afresh, not from where it stopped.
    TSTree* parseWithinBudget(const QString& text) {
        uint64_t units = 0;
        for (const TSRange& range : ranges) units += (range.end_byte - range.start_byte) / 2;
        if (ranges.empty()) units = uint64_t(text.size());
        ParseBudget budget(interruption, ranges.empty() ? 0 : ranges.front().start_byte, units);
        const TSParseOptions options{&budget, ParseBudget::spent};
        TSTree* parsed = ts_parser_parse_with_options(parser.get(), tree.get(), inputOf(text), options);
        if (!parsed) ts_parser_reset(parser.get());
        return parsed;
    }

    bool isInterrupted() const { return interruption && __atomic_load_n(interruption, __ATOMIC_RELAXED) != 0; }

    // One edit of the text: the tree is told of it and the layers it missed follow it; the
    // parse waits for `reparse`, so a run of edits costs one.
    void edited(const TSInputEdit& change) {
        ts_tree_edit(tree.get(), &change);
        std::erase_if(injected, [&](std::unique_ptr<SyntaxLayer>& layer) {
            if (layer->overlaps({{}, {}, change.start_byte, change.old_end_byte})) return true;
            layer->follow(change);
            return false;
        });
        for (auto& [start, end] : edits) {
            if (start >= change.start_byte) start = movedPast(start, change);
            if (end > change.start_byte) end = std::max(movedPast(end, change), change.new_end_byte);
        }
        edits.emplace_back(change.start_byte, change.new_end_byte);
    }

    bool isEdited() const { return !edits.empty(); }

    // The bytes of the top-level nodes from the one holding `start` to the one holding `end`.
    std::pair<uint32_t, uint32_t> topLevelSpan(uint32_t start, uint32_t end) const {
        const TSNode root = ts_tree_root_node(tree.get());
        auto nodeAt = [&](uint32_t byte) {
            TSTreeCursor cursor = ts_tree_cursor_new(root);
            const bool found = ts_tree_cursor_goto_first_child_for_byte(&cursor, byte) >= 0;
            const TSNode node = found ? ts_tree_cursor_current_node(&cursor) : root;
            ts_tree_cursor_delete(&cursor);
            return node;
        };
        const TSNode first = nodeAt(start);
        const TSNode last = nodeAt(end);
        return {std::min(start, ts_node_start_byte(first)), std::max(end, ts_node_end_byte(last))};
    }

    bool editsWithin(uint32_t start, uint32_t end) const {
        return std::all_of(edits.begin(), edits.end(),
                           [&](const auto& edit) { return start <= edit.first && edit.second <= end; });
    }

    bool hasErrors() const { return ts_node_has_error(ts_tree_root_node(tree.get())); }

    // Parses again after the edits, and looks for injections again only where the edits and
    // the new parse changed something, keeping the layers elsewhere; everywhere when an
    // interruption left some unmade.
    void reparse(const QString& text) {
        if (!isEdited()) {
            injectWhole(text);
            return;
        }
        TSTree* parsed = parseWithinBudget(text);
        // Interrupted, or over its budget: the edits stay, and the next highlights parse again.
        if (!parsed) return;
        uint32_t count = 0;
        TSRange* changed = ts_tree_get_changed_ranges(tree.get(), parsed, &count);
        std::vector<TSRange> touched(changed, changed + count);
        std::free(changed);
        tree.reset(parsed);
        for (const auto& [start, end] : edits) touched.push_back({{}, {}, start, end});
        edits.clear();
        // After an interruption, or with a combined layer (it spans the whole text), the layers
        // are made again whole.
        if (!isWhole || (configuration->injections && configuration->injections->hasCombinedPattern())) {
            injectWhole(text);
            return;
        }
        std::erase_if(injected, [&](std::unique_ptr<SyntaxLayer>& layer) {
            return std::any_of(touched.begin(), touched.end(),
                               [&](const TSRange& range) { return layer->overlaps(range); });
        });
        for (TSRange& range : touched)
            if (range.end_byte == range.start_byte) ++range.end_byte;  // a deletion's point still finds what meets it
        inject(text, touched);
    }

    // Moves this layer, which the edit did not reach, and the layers below it to where the
    // edit put their text.
    void follow(const TSInputEdit& change) {
        ts_tree_edit(tree.get(), &change);
        for (TSRange* range : rangesToMove()) {
            range->start_point = moved(range->start_point, range->start_byte, change);
            range->end_point = moved(range->end_point, range->end_byte, change);
            range->start_byte = moved(range->start_byte, change);
            range->end_byte = moved(range->end_byte, change);
        }
        for (const auto& layer : injected) layer->follow(change);
    }

    std::vector<TSRange*> rangesToMove() {
        std::vector<TSRange*> all{&extent};
        for (TSRange& range : ranges) all.push_back(&range);
        return all;
    }

    // Whether the injection's match meets the range; touching counts, so that typing right
    // at an injection's edge looks at it again.
    bool overlaps(const TSRange& range) const {
        return extent.start_byte <= range.end_byte && range.start_byte <= extent.end_byte;
    }

    static uint32_t moved(uint32_t byte, const TSInputEdit& change) {
        return byte < change.old_end_byte ? byte : byte - change.old_end_byte + change.new_end_byte;
    }
    // Where a byte at or after the edit's start is after it: what the edit replaced goes
    // to its start.
    static uint32_t movedPast(uint32_t byte, const TSInputEdit& change) {
        return byte < change.old_end_byte ? change.start_byte : byte - change.old_end_byte + change.new_end_byte;
    }
    static TSPoint moved(TSPoint point, uint32_t byte, const TSInputEdit& change) {
        if (byte < change.old_end_byte) return point;
        if (point.row == change.old_end_point.row)
            return {change.new_end_point.row, point.column - change.old_end_point.column + change.new_end_point.column};
        return {point.row - change.old_end_point.row + change.new_end_point.row, point.column};
    }

    // Adds the layers of this one's injections: over the whole tree when no ranges are given,
    // else those meeting the ranges that start where no layer does yet. Layers stay in text order.
    void inject(const QString& text, const std::vector<TSRange>& within) {
        const auto& query = configuration->injections;
        if (depth >= nestingLimit || !query) return;
        const auto contentCapture = captureNamed(*query, u"injection.content");
        if (!contentCapture) return;
        const auto languageCapture = captureNamed(*query, u"injection.language");
        // Combined injections of one pattern parse as one layer.
        std::vector<std::pair<uint32_t, std::pair<QString, std::vector<TSRange>>>> combined;
        auto found = [&](const TSQueryMatch& match) {
            if (!query->holds(match, text)) return;
            const QueryPattern& pattern = query->patterns[match.pattern_index];
            std::optional<QString> language = pattern.property(u"injection.language");
            std::vector<TSRange> ranges;
            const bool includeChildren = pattern.hasProperty(u"injection.include-children");
            TSRange extent = rangeOf(match.captures[0].node);
            for (uint16_t i = 0; i < match.capture_count; ++i) {
                const TSQueryCapture& capture = match.captures[i];
                const TSRange node = rangeOf(capture.node);
                if (node.start_byte < extent.start_byte)
                    std::tie(extent.start_byte, extent.start_point) = std::tie(node.start_byte, node.start_point);
                if (node.end_byte > extent.end_byte)
                    std::tie(extent.end_byte, extent.end_point) = std::tie(node.end_byte, node.end_point);
                if (languageCapture && capture.index == *languageCapture) language = nodeText(capture.node, text);
                if (capture.index != *contentCapture) continue;
                if (includeChildren)
                    ranges.push_back(rangeOf(capture.node));
                else
                    appendWithoutChildren(capture.node, ranges);
            }
            if (!language || ranges.empty()) return;
            if (pattern.hasProperty(u"injection.combined")) {
                auto entry = std::find_if(combined.begin(), combined.end(),
                                          [&](const auto& e) { return e.first == match.pattern_index; });
                if (entry == combined.end())
                    entry = combined.insert(combined.end(), {match.pattern_index, {*language, {}}});
                entry->second.second.insert(entry->second.second.end(), ranges.begin(), ranges.end());
                return;
            }
            addLayer(*language, std::move(ranges), extent, text, !within.empty());
        };
        Cursor cursor(ts_query_cursor_new());
        TSQueryMatch match;
        if (within.empty()) {
            for (const TSNode start : queryStarts(*query, tree.get(), 0, UINT32_MAX)) {
                ts_query_cursor_exec(cursor.get(), query->query.get(), start);
                while (ts_query_cursor_next_match(cursor.get(), &match)) found(match);
            }
        }
        for (const TSRange& range : within) {
            ts_query_cursor_set_byte_range(cursor.get(), range.start_byte, range.end_byte);
            for (const TSNode start : queryStarts(*query, tree.get(), range.start_byte, range.end_byte)) {
                ts_query_cursor_exec(cursor.get(), query->query.get(), start);
                while (ts_query_cursor_next_match(cursor.get(), &match)) found(match);
            }
        }
        for (auto& [pattern, languageAndRanges] : combined) {
            auto& [language, ranges] = languageAndRanges;
            std::sort(ranges.begin(), ranges.end(),
                      [](const TSRange& a, const TSRange& b) { return a.start_byte < b.start_byte; });
            const TSRange extent{ranges.front().start_point, ranges.back().end_point, ranges.front().start_byte,
                                 ranges.back().end_byte};
            addLayer(language, std::move(ranges), extent, text, false);
        }
        std::stable_sort(injected.begin(), injected.end(), [](const auto& a, const auto& b) {
            return a->ranges.front().start_byte < b->ranges.front().start_byte;
        });
    }

    // A layer for the injection; looking again where an edit went, one already there is kept.
    void addLayer(const QString& language, std::vector<TSRange> ranges, TSRange extent, const QString& text,
                  bool unlessKnown) {
        const auto grammar = grammarOfLanguage(language);
        const GrammarConfiguration* injectedConfiguration = grammar ? ::configuration(*grammar) : nullptr;
        if (!injectedConfiguration) return;
        const bool known = unlessKnown && std::any_of(injected.begin(), injected.end(), [&](const auto& layer) {
                               return layer->configuration == injectedConfiguration &&
                                      layer->ranges.front().start_byte == ranges.front().start_byte;
                           });
        if (known) return;
        auto layer = isInterrupted()
                         ? nullptr
                         : make(injectedConfiguration, depth + 1, std::move(ranges), extent, text, interruption);
        if (layer ? !layer->isWhole : isInterrupted()) isWhole = false;
        if (layer) injected.push_back(std::move(layer));
    }

    void collect(uint32_t startByte, uint32_t endByte, const QString& text, std::vector<Highlight>& out) const {
        if (const auto& query = configuration->highlights) {
            Cursor cursor(ts_query_cursor_new());
            ts_query_cursor_set_byte_range(cursor.get(), startByte, endByte);
            ts_query_cursor_set_max_start_depth(cursor.get(), deepestHighlight);
            for (const TSNode start : queryStarts(*query, tree.get(), startByte, endByte))
                collectFrom(start, *query, cursor.get(), text, out);
        }
        for (const auto& layer : injected) layer->collect(startByte, endByte, text, out);
    }

    static void collectFrom(TSNode start, const CompiledQuery& query, TSQueryCursor* cursor, const QString& text,
                            std::vector<Highlight>& out) {
        ts_query_cursor_exec(cursor, query.query.get(), start);
        TSQueryMatch match;
        uint32_t index = 0;
        while (ts_query_cursor_next_capture(cursor, &match, &index)) {
            if (!query.holds(match, text)) {
                ts_query_cursor_remove_match(cursor, match.id);
                continue;
            }
            const TSQueryCapture& capture = match.captures[index];
            const QString& name = query.captureNames[capture.index];
            if (name.startsWith(u'_')) continue;
            const qsizetype from = ts_node_start_byte(capture.node) / 2;
            out.push_back({from, qsizetype(ts_node_end_byte(capture.node) / 2) - from, name});
        }
    }

    static std::optional<uint32_t> captureNamed(const CompiledQuery& query, QStringView name) {
        const auto found = std::find(query.captureNames.begin(), query.captureNames.end(), name);
        if (found == query.captureNames.end()) return std::nullopt;
        return uint32_t(found - query.captureNames.begin());
    }
};

std::unique_ptr<SyntaxTree> SyntaxTree::make(Grammar grammar, const QString& text, const size_t* interruption) {
    const GrammarConfiguration* found = configuration(grammar);
    if (!found) return nullptr;
    auto root = SyntaxLayer::make(found, 0, {}, {}, text, interruption);
    if (!root || !root->isWhole) return nullptr;
    return std::unique_ptr<SyntaxTree>(new SyntaxTree(grammar, std::move(root), text));
}

SyntaxTree::SyntaxTree(Grammar grammar, std::unique_ptr<SyntaxLayer> root, QString text)
    : grammar_(grammar), root_(std::move(root)), text_(std::move(text)), lines_(text_) {}

SyntaxTree::~SyntaxTree() = default;

void SyntaxTree::edit(qsizetype location, qsizetype oldLength, const QString& inserted) {
    const qsizetype newLength = inserted.size();
    const TSPoint start = pointAt(lines_, location);
    const TSPoint oldEnd = pointAt(lines_, location + oldLength);
    text_.replace(location, oldLength, inserted);
    lines_.edit(location, oldLength, newLength, text_);
    const TSPoint newEnd = pointAt(lines_, location + newLength);
    const TSInputEdit change{uint32_t(location * 2),
                             uint32_t((location + oldLength) * 2),
                             uint32_t((location + newLength) * 2),
                             start,
                             oldEnd,
                             newEnd};
    root_->edited(change);
}

void SyntaxTree::setInterruption(const size_t* flag) { root_->setInterruption(flag); }

std::optional<std::vector<Highlight>> SyntaxTree::nearbyHighlights(qsizetype location, qsizetype length,
                                                                   qsizetype longest) const {
    if (location < 0 || length <= 0) return std::nullopt;
    const auto [startByte, endByte] = root_->topLevelSpan(uint32_t(location * 2), uint32_t((location + length) * 2));
    const qsizetype start = startByte / 2;
    const qsizetype end = std::min(text_.size(), qsizetype(endByte / 2));
    if (end - start > longest || !root_->editsWithin(startByte, endByte)) return std::nullopt;
    const auto nearby = make(grammar_, text_.mid(start, end - start));
    if (!nearby || nearby->root_->hasErrors()) return std::nullopt;
    std::vector<Highlight> out = nearby->highlights(location - start, std::min(length, end - location));
    for (Highlight& highlight : out) highlight.location += start;
    return out;
}

std::vector<Highlight> SyntaxTree::highlights(qsizetype location, qsizetype length) {
    if (root_->isEdited() || !root_->isWhole) root_->reparse(text_);
    std::vector<Highlight> out;
    // tree-sitter reads an end of 0 as no end at all.
    if (location < 0 || length <= 0) return out;
    root_->collect(uint32_t(location * 2), uint32_t((location + length) * 2), text_, out);
    return out;
}
