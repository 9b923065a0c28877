#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <tree_sitter/api.h>

#include <memory>
#include <optional>
#include <vector>

// A text test of a query pattern, checked against the captured nodes' text.
struct QueryPredicate {
    enum class Kind { equal, match, anyOf };
    Kind kind = Kind::equal;
    bool negated = false;
    uint32_t capture = 0;
    std::optional<uint32_t> otherCapture;  // "#eq? @a @b"
    QString text;
    QRegularExpression pattern;
    QStringList choices;
};

// What one pattern of a query asks beyond its shape: its text tests and its "#set!" values.
struct QueryPattern {
    std::vector<QueryPredicate> predicates;
    std::vector<std::pair<QString, std::optional<QString>>> properties;

    std::optional<QString> property(QStringView key) const;
    bool hasProperty(QStringView key) const;
};

// A compiled query with what its patterns and captures say.
struct CompiledQuery {
    struct Release {
        void operator()(TSQuery* query) const { ts_query_delete(query); }
    };
    std::unique_ptr<TSQuery, Release> query;
    std::vector<QueryPattern> patterns;
    std::vector<QString> captureNames;
    // The node types the patterns begin at; none when some pattern may begin anywhere.
    std::optional<std::vector<QByteArray>> roots;

    // Whether a match may begin at a node of the type, as at a tree's root.
    bool mayBeginAt(QByteArrayView type) const;
    // Whether the match's nodes pass its pattern's text tests, read from `text`.
    bool holds(const TSQueryMatch& match, const QString& text) const;
    // Whether a pattern gathers all its matches into one injection.
    bool hasCombinedPattern() const;
};

// What the highlighter needs of a grammar, shared by every tree of it.
struct GrammarConfiguration {
    const TSLanguage* language = nullptr;
    QString name;
    std::optional<CompiledQuery> highlights;
    std::optional<CompiledQuery> injections;
    std::optional<CompiledQuery> locals;
};

// The text a node spans; tree-sitter reads the text as UTF-16, two bytes a unit.
QString nodeText(TSNode node, const QString& text);

// The query's source compiled against the language; none when it does not compile.
std::optional<CompiledQuery> compileQuery(const TSLanguage* language, const QByteArray& source);
