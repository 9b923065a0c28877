/*
 * Checks how a grammar is found from a path, a language name or a raw value, and that the
 * configuration behind it works. The lookup tests run tables through grammarOfPath and
 * grammarOfLanguage, where nullopt means that no grammar fits. The tests over allGrammars need no
 * new row when a grammar is added there.
 */
#include "Grammars/Grammar.h"
#include "Grammars/GrammarConfiguration.h"

#include <gtest/gtest.h>

namespace {

// One row for either lookup test; the text is read as UTF-8 and printed when the row fails.
struct Lookup {
    const char* text;
    std::optional<Grammar> grammar;
};

// A whole file name needs no known extension: "Cargo.lock" is toml. Otherwise the last extension
// decides, whatever its case, so "types.d.ts" is typescript and "archive.tar.gz" is nothing. A
// slash at the end does not hide the extension of "folder.py/".
TEST(Grammar, OfPathByFileNameThenTheLastExtension) {
    const Lookup cases[] = {
        {"Makefile", Grammar::make},
        {"GNUmakefile", Grammar::make},
        {"Dockerfile", Grammar::dockerfile},
        {"Containerfile", Grammar::dockerfile},
        {"Gemfile", Grammar::ruby},
        {"Podfile", Grammar::ruby},
        {"Cargo.lock", Grammar::toml},
        {"Package.resolved", Grammar::json},
        {"Dockerfile.dev", Grammar::dockerfile},
        {"web.dockerfile", Grammar::dockerfile},
        {"Containerfile.prod", Grammar::dockerfile},
        {"containerfile-base", Grammar::dockerfile},
        {"dockerfile-base", std::nullopt},
        {"Makefile.am", std::nullopt},
        {"src/App/Main.SWIFT", Grammar::swift},
        {"notes.txt", std::nullopt},
        {"LICENSE", std::nullopt},
        {"archive.tar.gz", std::nullopt},
        {"~/.bashrc", Grammar::bash},
        {".zshrc", Grammar::bash},
        {".vimrc", std::nullopt},
        {"x.h", Grammar::c},
        {"x.m", Grammar::c},
        {"x.mm", Grammar::cpp},
        {"x.inl", Grammar::cpp},
        {"App.vue", Grammar::html},
        {"page.mdx", Grammar::markdown},
        {"types.d.ts", Grammar::typescript},
        {"folder.py/", Grammar::python},
        {"", std::nullopt},
    };
    for (const auto& [path, grammar] : cases) EXPECT_EQ(grammarOfPath(QString::fromUtf8(path)), grammar) << path;
}

// Case and surrounding blanks are ignored, even a no-break space or an em space, but a line feed
// is not trimmed: "python\n" finds nothing.
TEST(Grammar, OfLanguageByRawValueAliasThenExtension) {
    const Lookup cases[] = {
        {" Python3 ", Grammar::python},
        {"\tC#", Grammar::cSharp},
        {"CSharp", Grammar::cSharp},
        {"objective-c", Grammar::c},
        {"sh-session", Grammar::bash},
        {"jsx", Grammar::javascript},
        {"markdown_inline", Grammar::markdownInline},
        {"c_sharp", Grammar::cSharp},
        {"yml", Grammar::yaml},
        {"text", std::nullopt},
        {"plaintext", std::nullopt},
        {"", std::nullopt},
        {"python\n", std::nullopt},
        {"\u00a0rust\u2003", Grammar::rust},
    };
    for (const auto& [name, grammar] : cases) EXPECT_EQ(grammarOfLanguage(QString::fromUtf8(name)), grammar) << name;
}

TEST(Grammar, RawValuesNameEachGrammarExactly) {
    for (const Grammar grammar : allGrammars) EXPECT_EQ(grammarNamed(rawValue(grammar)), grammar);
    // Unlike grammarOfLanguage, this lookup folds no case, and an enumerator's spelling is not a
    // raw value.
    EXPECT_EQ(grammarNamed(u"Bash"), std::nullopt);
    EXPECT_EQ(grammarNamed(u"cSharp"), std::nullopt);
}

// Every grammar library fits the runtime, and every query of its folder compiles against it.
TEST(Grammar, EveryGrammarButDockerfileHasACompiledConfiguration) {
    for (const Grammar grammar : allGrammars) {
        const GrammarConfiguration* found = configuration(grammar);
        // Paths can still lead to this grammar, so whoever asks for a configuration has to expect
        // null.
        if (grammar == Grammar::dockerfile) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        // Ends the test at the first missing configuration, as the lines below dereference it.
        ASSERT_NE(found, nullptr) << rawValue(grammar).toStdString();
        // A tree-sitter parser refuses a language whose ABI version lies outside these two bounds.
        const uint32_t version = ts_language_abi_version(found->language);
        EXPECT_GE(version, uint32_t(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION)) << rawValue(grammar).toStdString();
        EXPECT_LE(version, uint32_t(TREE_SITTER_LANGUAGE_VERSION)) << rawValue(grammar).toStdString();
        EXPECT_TRUE(found->highlights) << rawValue(grammar).toStdString();
        EXPECT_EQ(found->name, rawValue(grammar));
        // Asking again gives the same object, not an equal copy.
        EXPECT_EQ(configuration(grammar), found);
    }
}

TEST(Grammar, AQueryThatDoesNotCompileGivesNone) {
    const GrammarConfiguration* json = configuration(Grammar::json);
    ASSERT_NE(json, nullptr);
    // An unknown node type and an unclosed parenthesis both fail; the valid query after them shows
    // that the language itself is not the cause.
    EXPECT_FALSE(compileQuery(json->language, "(no_such_node) @x"));
    EXPECT_FALSE(compileQuery(json->language, "(string"));
    EXPECT_TRUE(compileQuery(json->language, "(string) @string"));
}

}  // namespace
