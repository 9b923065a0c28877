#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

struct GrammarConfiguration;

// The languages the application highlights.
enum class Grammar {
    bash,
    c,
    cpp,
    cSharp,
    css,
    dockerfile,
    go,
    html,
    java,
    javascript,
    json,
    kotlin,
    lua,
    make,
    markdown,
    markdownInline,
    php,
    python,
    ruby,
    rust,
    sql,
    swift,
    toml,
    tsx,
    typescript,
    yaml,
};

inline constexpr std::array allGrammars{
    Grammar::bash,       Grammar::c,    Grammar::cpp,      Grammar::cSharp,         Grammar::css,  Grammar::dockerfile,
    Grammar::go,         Grammar::html, Grammar::java,     Grammar::javascript,     Grammar::json, Grammar::kotlin,
    Grammar::lua,        Grammar::make, Grammar::markdown, Grammar::markdownInline, Grammar::php,  Grammar::python,
    Grammar::ruby,       Grammar::rust, Grammar::sql,      Grammar::swift,          Grammar::toml, Grammar::tsx,
    Grammar::typescript, Grammar::yaml,
};

// The name of the grammar's tree-sitter library and of its query folder.
QString rawValue(Grammar grammar);
// Exact and case-sensitive.
std::optional<Grammar> grammarNamed(QStringView rawValue);
// By the last component of a path: whole file names first, then the last extension.
std::optional<Grammar> grammarOfPath(QStringView path);
// By a code fence's tag or an injected language's name: raw values, aliases, extensions.
std::optional<Grammar> grammarOfLanguage(QStringView language);

// Built once per process on first use, from the grammar's language and its query files;
// none when either is missing or a query does not compile. Any thread.
const GrammarConfiguration* configuration(Grammar grammar);
