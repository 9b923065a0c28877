/*
 * Decides which tree-sitter grammar suits a file path or a language name, and hands out that
 * grammar's parser together with its compiled queries. One table gives every grammar its name and
 * parser function; three more map lower-case file names, extensions and language aliases to
 * grammars. The two resolvers lower-case their input, then try those tables from the most specific
 * match to the loosest. The grammar they yield can then be passed to the configuration lookup,
 * which builds it from the query files in the resource bundle on first request and keeps the
 * outcome, success or not, for the rest of the process.
 */
#include "Grammars/Grammar.h"

#include "Grammars/GrammarConfiguration.h"
#include "Platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <map>
#include <mutex>

extern "C" {
// The grammar libraries export these under C linkage, so a declaration outside this block would
// get a mangled C++ name and fail to link.
const TSLanguage* tree_sitter_bash();
const TSLanguage* tree_sitter_c();
const TSLanguage* tree_sitter_cpp();
const TSLanguage* tree_sitter_c_sharp();
const TSLanguage* tree_sitter_css();
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_html();
const TSLanguage* tree_sitter_java();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_json();
const TSLanguage* tree_sitter_kotlin();
const TSLanguage* tree_sitter_lua();
const TSLanguage* tree_sitter_make();
const TSLanguage* tree_sitter_markdown();
const TSLanguage* tree_sitter_markdown_inline();
const TSLanguage* tree_sitter_php();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_ruby();
const TSLanguage* tree_sitter_rust();
const TSLanguage* tree_sitter_sql();
const TSLanguage* tree_sitter_swift();
const TSLanguage* tree_sitter_toml();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_yaml();
}

namespace {

struct Entry {
    Grammar grammar;
    // Serves both as the grammar's public name and as the name of its folder of query files, so
    // changing one changes the other.
    const char* rawValue;
    const TSLanguage* (*language)();  // none: no library here
};

// npm has no Dockerfile grammar at the runtime's language version, so Dockerfiles stay plain.
constexpr std::array<Entry, allGrammars.size()> entries{{
    {Grammar::bash, "bash", tree_sitter_bash},
    {Grammar::c, "c", tree_sitter_c},
    {Grammar::cpp, "cpp", tree_sitter_cpp},
    {Grammar::cSharp, "c_sharp", tree_sitter_c_sharp},
    {Grammar::css, "css", tree_sitter_css},
    {Grammar::dockerfile, "dockerfile", nullptr},
    {Grammar::go, "go", tree_sitter_go},
    {Grammar::html, "html", tree_sitter_html},
    {Grammar::java, "java", tree_sitter_java},
    {Grammar::javascript, "javascript", tree_sitter_javascript},
    {Grammar::json, "json", tree_sitter_json},
    {Grammar::kotlin, "kotlin", tree_sitter_kotlin},
    {Grammar::lua, "lua", tree_sitter_lua},
    {Grammar::make, "make", tree_sitter_make},
    {Grammar::markdown, "markdown", tree_sitter_markdown},
    {Grammar::markdownInline, "markdown_inline", tree_sitter_markdown_inline},
    {Grammar::php, "php", tree_sitter_php},
    {Grammar::python, "python", tree_sitter_python},
    {Grammar::ruby, "ruby", tree_sitter_ruby},
    {Grammar::rust, "rust", tree_sitter_rust},
    {Grammar::sql, "sql", tree_sitter_sql},
    {Grammar::swift, "swift", tree_sitter_swift},
    {Grammar::toml, "toml", tree_sitter_toml},
    {Grammar::tsx, "tsx", tree_sitter_tsx},
    {Grammar::typescript, "typescript", tree_sitter_typescript},
    {Grammar::yaml, "yaml", tree_sitter_yaml},
}};

// Indexes by the enumerator's value, so the rows must stand in enum order without gaps: a row out
// of place would give one grammar the name and parser of another.
const Entry& entryOf(Grammar grammar) { return entries[std::size_t(grammar)]; }

using Table = QHash<QString, Grammar>;

// Keys must be written in lower case, since names are lower-cased before they are looked up. A key
// listed twice keeps the grammar of its last row, as insert replaces.
Table tableOf(std::initializer_list<std::pair<Grammar, std::initializer_list<const char*>>> rows) {
    Table table;
    for (const auto& [grammar, keys] : rows)
        for (const char* key : keys) table.insert(QString::fromLatin1(key), grammar);
    return table;
}

// Whole file names, for files whose extension is absent or would mislead: "cargo.lock" is TOML
// though "lock" is no known extension.
const Table& fileNames() {
    static const Table table = tableOf({
        {Grammar::make, {"makefile", "gnumakefile"}},
        {Grammar::dockerfile, {"dockerfile", "containerfile"}},
        {Grammar::bash,
         {".bashrc", ".bash_profile", ".bash_logout", ".profile", ".zshrc", ".zprofile", ".zshenv", ".zlogin",
          ".envrc"}},
        {Grammar::ruby, {"gemfile", "rakefile", "podfile", "fastfile", "brewfile"}},
        {Grammar::json, {"package.resolved", ".babelrc", ".eslintrc", ".prettierrc"}},
        {Grammar::toml, {"cargo.lock", "pipfile", "poetry.lock"}},
        {Grammar::yaml, {".clang-format"}},
    });
    return table;
}

// Extensions without their dot. Language names fall back on this table too, so a new row here also
// makes the extension work as a language name.
const Table& extensions() {
    static const Table table = tableOf({
        {Grammar::bash, {"sh", "bash", "zsh", "ksh", "command", "envrc"}},
        {Grammar::c, {"c", "h", "m"}},
        {Grammar::cpp, {"cc", "cpp", "cxx", "c++", "hh", "hpp", "hxx", "ipp", "inl", "mm"}},
        {Grammar::cSharp, {"cs", "csx"}},
        {Grammar::css, {"css"}},
        {Grammar::go, {"go"}},
        {Grammar::html, {"html", "htm", "xhtml", "vue", "svelte"}},
        {Grammar::java, {"java"}},
        {Grammar::javascript, {"js", "jsx", "mjs", "cjs"}},
        {Grammar::json, {"json", "jsonc", "json5", "jsonl", "geojson", "webmanifest"}},
        {Grammar::kotlin, {"kt", "kts"}},
        {Grammar::lua, {"lua"}},
        {Grammar::make, {"mk", "mak"}},
        {Grammar::markdown, {"md", "markdown", "mdx", "mdown"}},
        {Grammar::php, {"php", "phtml"}},
        {Grammar::python, {"py", "pyi", "pyw"}},
        {Grammar::ruby, {"rb", "rake", "gemspec", "ru"}},
        {Grammar::rust, {"rs"}},
        {Grammar::sql, {"sql"}},
        {Grammar::swift, {"swift", "swiftinterface"}},
        {Grammar::toml, {"toml"}},
        {Grammar::tsx, {"tsx"}},
        {Grammar::typescript, {"ts", "mts", "cts"}},
        {Grammar::yaml, {"yaml", "yml"}},
    });
    return table;
}

// Language names that are not a grammar's own name. They come before the extensions, so on a
// conflict the alias wins.
const Table& aliases() {
    static const Table table = tableOf({
        {Grammar::bash, {"shell", "shellscript", "console", "sh-session"}},
        {Grammar::c, {"objective-c", "objc"}},
        {Grammar::cpp, {"c++", "objective-cpp"}},
        {Grammar::cSharp, {"csharp", "c#", "cs"}},
        {Grammar::go, {"golang"}},
        {Grammar::javascript, {"node", "ecmascript"}},
        {Grammar::kotlin, {"kotlin"}},
        {Grammar::make, {"makefile"}},
        {Grammar::markdown, {"md"}},
        {Grammar::python, {"python3", "py3"}},
        {Grammar::ruby, {"rb"}},
        {Grammar::dockerfile, {"docker", "containerfile"}},
        {Grammar::typescript, {"ts"}},
        {Grammar::yaml, {"yml"}},
        {Grammar::sql, {"postgresql", "postgres", "mysql", "sqlite", "plsql"}},
        {Grammar::html, {"xhtml"}},
    });
    return table;
}

std::optional<Grammar> lookUp(const Table& table, const QString& key) {
    const auto found = table.constFind(key);
    return found == table.cend() ? std::nullopt : std::optional(*found);
}

// Spaces, tabs and the other horizontal spaces; line breaks stay.
bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Trims the ends only and returns a view into the caller's text, which must outlive it. Text of
// nothing but spaces becomes empty, while a trailing line break stops the trimming and stays.
QStringView withoutHorizontalSpace(QStringView text) {
    while (!text.isEmpty() && isHorizontalSpace(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && isHorizontalSpace(text.back())) text.chop(1);
    return text;
}

const QString& queriesFolder() {
    static const QString folder = [] {
        const auto bundle = Platform::Bundle::findResourceFolder(QStringLiteral("Grammars_Grammars.bundle"),
                                                                 Platform::Bundle::resourceSearchPath());
        // A missing bundle ends the process here, so callers always get a path and need no failure
        // case.
        if (!bundle) qFatal("unable to find bundle named Grammars_Grammars");
        return QDir(*bundle).filePath(QStringLiteral("Queries"));
    }();
    return folder;
}

// The query file of the folder, compiled; absent when the file is missing or unreadable,
// a failure when it does not compile.
struct QueryFile {
    std::optional<CompiledQuery> query;
    // Tells a query that did not compile from one that has no file, as the query is absent in both
    // cases.
    bool failed = false;
};

QueryFile readQuery(const TSLanguage* language, const QDir& folder, const QString& name) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    auto query = compileQuery(language, file.readAll());
    // The braces are evaluated left to right, so query is tested after being moved from. That
    // relies on a std::optional staying engaged through a move.
    return {std::move(query), !query};
}

// Gives nothing when the grammar has no parser, no query folder, or a query that fails to compile.
std::optional<GrammarConfiguration> build(Grammar grammar) {
    const Entry& entry = entryOf(grammar);
    // The bundle is looked for before the parser is checked, so even a grammar without a parser
    // needs it present.
    const QDir folder(QDir(queriesFolder()).filePath(QString::fromLatin1(entry.rawValue)));
    if (!entry.language || !folder.exists()) return std::nullopt;
    GrammarConfiguration configuration;
    configuration.language = entry.language();
    configuration.name = QString::fromLatin1(entry.rawValue);
    // Each file name is paired with the address of the member it fills, so one loop body serves
    // all three.
    for (auto [name, slot] :
         {std::pair{"injections.scm", &configuration.injections},
          std::pair{"highlights.scm", &configuration.highlights}, std::pair{"locals.scm", &configuration.locals}}) {
        QueryFile file = readQuery(configuration.language, folder, QString::fromLatin1(name));
        // One broken query discards the whole grammar, whereas a missing file only leaves its
        // member empty.
        if (file.failed) return std::nullopt;
        *slot = std::move(file.query);
    }
    return configuration;
}

}  // namespace

QString rawValue(Grammar grammar) { return QString::fromLatin1(entryOf(grammar).rawValue); }

// The match is exact and case-sensitive; callers with free text lower-case it first.
std::optional<Grammar> grammarNamed(QStringView rawValue) {
    for (const Entry& entry : entries)
        if (rawValue == QLatin1StringView(entry.rawValue)) return entry.grammar;
    return std::nullopt;
}

// "src/Main.CPP/" loses its slash, becomes "main.cpp", misses the file names and is found as C++
// by "cpp".
std::optional<Grammar> grammarOfPath(QStringView path) {
    while (path.endsWith(u'/')) path.chop(1);
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and takes the whole path.
    const QString name = path.sliced(path.lastIndexOf(u'/') + 1).toString().toLower();
    if (const auto grammar = lookUp(fileNames(), name)) return grammar;
    // Must come before the extension step: "dockerfile.js" would otherwise count as JavaScript.
    if (name.startsWith(u"dockerfile.") || name.endsWith(u".dockerfile") || name.startsWith(u"containerfile"))
        return Grammar::dockerfile;
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers both no dot (-1) and a leading one (0), so a file called ".json" has no extension.
    if (dot <= 0) return std::nullopt;
    return lookUp(extensions(), name.sliced(dot + 1));
}

// "C#" is no grammar's own name but an alias, while " rs " is trimmed and found only among the
// extensions, as Rust.
std::optional<Grammar> grammarOfLanguage(QStringView language) {
    const QString name = withoutHorizontalSpace(language).toString().toLower();
    if (const auto grammar = grammarNamed(name)) return grammar;
    if (const auto grammar = lookUp(aliases(), name)) return grammar;
    return lookUp(extensions(), name);
}

// The pointer stays valid after the lock is released: map nodes do not move when others are
// inserted, and no entry is erased or changed. Null means the grammar cannot be used.
const GrammarConfiguration* configuration(Grammar grammar) {
    static std::mutex lock;
    static std::map<Grammar, std::optional<GrammarConfiguration>> built;
    // Held while building, so two grammars asked for together compile one after the other.
    std::lock_guard held(lock);
    auto found = built.find(grammar);
    // A failed build is stored as well, so it is not tried again on later calls.
    if (found == built.end()) found = built.emplace(grammar, build(grammar)).first;
    return found->second ? &*found->second : nullptr;
}
