#include "Grammars/SyntaxTree.h"

#include "Grammars/GrammarConfiguration.h"

#include <algorithm>

namespace {

// Injected languages go at most this many layers below the text's own.
constexpr int nestingLimit = 4;
// What tree-sitter is handed per read.
constexpr qsizetype readChunk = 4096;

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
    return {const_cast<QString*>(&text), readText, TSInputEncodingUTF16};
}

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
            ranges.push_back({current.start_point, ts_node_start_point(child), current.start_byte, ts_node_start_byte(child)});
        current.start_byte = ts_node_end_byte(child);
        current.start_point = ts_node_end_point(child);
    }
    if (current.end_byte > current.start_byte) ranges.push_back(current);
}

}  // namespace

// One language's parse over its ranges of the text, with the layers injected into it.
struct SyntaxLayer {
    const GrammarConfiguration* configuration = nullptr;
    int depth = 0;
    std::vector<TSRange> ranges;  // empty: the whole text
    std::unique_ptr<TSParser, ParserRelease> parser{ts_parser_new()};
    std::unique_ptr<TSTree, TreeRelease> tree;
    std::vector<std::unique_ptr<SyntaxLayer>> injected;

    static std::unique_ptr<SyntaxLayer> make(const GrammarConfiguration* configuration, int depth,
                                             std::vector<TSRange> ranges, const QString& text) {
        auto layer = std::make_unique<SyntaxLayer>();
        layer->configuration = configuration;
        layer->depth = depth;
        layer->ranges = std::move(ranges);
        if (!ts_parser_set_language(layer->parser.get(), configuration->language)) return nullptr;
        if (!layer->ranges.empty() &&
            !ts_parser_set_included_ranges(layer->parser.get(), layer->ranges.data(), uint32_t(layer->ranges.size())))
            return nullptr;
        if (!layer->parse(text)) return nullptr;
        return layer;
    }

    bool parse(const QString& text) {
        TSTree* parsed = ts_parser_parse(parser.get(), tree.get(), inputOf(text));
        if (!parsed) return false;
        tree.reset(parsed);
        inject(text);
        return true;
    }

    // The layers of this one's injections, made afresh.
    void inject(const QString& text) {
        injected.clear();
        const auto& query = configuration->injections;
        if (depth >= nestingLimit || !query) return;
        const auto contentCapture = captureNamed(*query, u"injection.content");
        if (!contentCapture) return;
        const auto languageCapture = captureNamed(*query, u"injection.language");
        // Combined injections of one pattern parse as one layer.
        std::vector<std::pair<uint32_t, std::pair<QString, std::vector<TSRange>>>> combined;
        Cursor cursor(ts_query_cursor_new());
        ts_query_cursor_exec(cursor.get(), query->query.get(), ts_tree_root_node(tree.get()));
        TSQueryMatch match;
        while (ts_query_cursor_next_match(cursor.get(), &match)) {
            if (!query->holds(match, text)) continue;
            const QueryPattern& pattern = query->patterns[match.pattern_index];
            std::optional<QString> language = pattern.property(u"injection.language");
            std::vector<TSRange> ranges;
            const bool includeChildren = pattern.hasProperty(u"injection.include-children");
            for (uint16_t i = 0; i < match.capture_count; ++i) {
                const TSQueryCapture& capture = match.captures[i];
                if (languageCapture && capture.index == *languageCapture) language = nodeText(capture.node, text);
                if (capture.index != *contentCapture) continue;
                if (includeChildren) ranges.push_back(rangeOf(capture.node));
                else appendWithoutChildren(capture.node, ranges);
            }
            if (!language || ranges.empty()) continue;
            if (pattern.hasProperty(u"injection.combined")) {
                auto entry = std::find_if(combined.begin(), combined.end(),
                                          [&](const auto& e) { return e.first == match.pattern_index; });
                if (entry == combined.end()) entry = combined.insert(combined.end(), {match.pattern_index, {*language, {}}});
                entry->second.second.insert(entry->second.second.end(), ranges.begin(), ranges.end());
            } else {
                addLayer(*language, std::move(ranges), text);
            }
        }
        for (auto& [pattern, languageAndRanges] : combined) {
            auto& [language, ranges] = languageAndRanges;
            std::sort(ranges.begin(), ranges.end(),
                      [](const TSRange& a, const TSRange& b) { return a.start_byte < b.start_byte; });
            addLayer(language, std::move(ranges), text);
        }
    }

    void addLayer(const QString& language, std::vector<TSRange> ranges, const QString& text) {
        const auto grammar = grammarOfLanguage(language);
        const GrammarConfiguration* injectedConfiguration = grammar ? ::configuration(*grammar) : nullptr;
        if (!injectedConfiguration) return;
        if (auto layer = make(injectedConfiguration, depth + 1, std::move(ranges), text))
            injected.push_back(std::move(layer));
    }

    void collect(uint32_t startByte, uint32_t endByte, const QString& text, std::vector<Highlight>& out) const {
        if (const auto& query = configuration->highlights) {
            Cursor cursor(ts_query_cursor_new());
            ts_query_cursor_set_byte_range(cursor.get(), startByte, endByte);
            ts_query_cursor_exec(cursor.get(), query->query.get(), ts_tree_root_node(tree.get()));
            TSQueryMatch match;
            uint32_t index = 0;
            while (ts_query_cursor_next_capture(cursor.get(), &match, &index)) {
                if (!query->holds(match, text)) {
                    ts_query_cursor_remove_match(cursor.get(), match.id);
                    continue;
                }
                const TSQueryCapture& capture = match.captures[index];
                const QString& name = query->captureNames[capture.index];
                if (name.startsWith(u'_')) continue;
                const qsizetype start = ts_node_start_byte(capture.node) / 2;
                out.push_back({start, qsizetype(ts_node_end_byte(capture.node) / 2) - start, name});
            }
        }
        for (const auto& layer : injected) layer->collect(startByte, endByte, text, out);
    }

    static std::optional<uint32_t> captureNamed(const CompiledQuery& query, QStringView name) {
        const auto found = std::find(query.captureNames.begin(), query.captureNames.end(), name);
        if (found == query.captureNames.end()) return std::nullopt;
        return uint32_t(found - query.captureNames.begin());
    }
};

std::unique_ptr<SyntaxTree> SyntaxTree::make(Grammar grammar, const QString& text) {
    const GrammarConfiguration* found = configuration(grammar);
    if (!found) return nullptr;
    auto root = SyntaxLayer::make(found, 0, {}, text);
    if (!root) return nullptr;
    return std::unique_ptr<SyntaxTree>(new SyntaxTree(grammar, std::move(root), text));
}

SyntaxTree::SyntaxTree(Grammar grammar, std::unique_ptr<SyntaxLayer> root, QString text)
    : grammar_(grammar), root_(std::move(root)), text_(std::move(text)), lines_(text_) {}

SyntaxTree::~SyntaxTree() = default;

void SyntaxTree::edit(qsizetype location, qsizetype oldLength, qsizetype newLength, const QString& text) {
    const TSPoint start = pointAt(lines_, location);
    const TSPoint oldEnd = pointAt(lines_, location + oldLength);
    lines_.edit(location, oldLength, newLength, text);
    const TSPoint newEnd = pointAt(lines_, location + newLength);
    text_ = text;
    const TSInputEdit change{uint32_t(location * 2), uint32_t((location + oldLength) * 2),
                             uint32_t((location + newLength) * 2), start, oldEnd, newEnd};
    ts_tree_edit(root_->tree.get(), &change);
    root_->parse(text_);
}

std::vector<Highlight> SyntaxTree::highlights(qsizetype location, qsizetype length) const {
    std::vector<Highlight> out;
    // tree-sitter reads an end of 0 as no end at all.
    if (location < 0 || length <= 0) return out;
    root_->collect(uint32_t(location * 2), uint32_t((location + length) * 2), text_, out);
    return out;
}
