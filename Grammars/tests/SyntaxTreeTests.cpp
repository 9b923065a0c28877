#include "Grammars/SyntaxHighlighter.h"
#include "Grammars/SyntaxTree.h"
#include "Grammars/tests/DeepNesting.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

// Failures show highlights as ranges and names.
void PrintTo(const Highlight& highlight, std::ostream* out) {
    *out << highlight.location << "+" << highlight.length << " " << highlight.name.toStdString();
}

namespace {

bool has(const std::vector<Highlight>& highlights, const Highlight& wanted) {
    return std::find(highlights.begin(), highlights.end(), wanted) != highlights.end();
}

bool anyNamed(const std::vector<Highlight>& highlights, const QString& name) {
    return std::any_of(highlights.begin(), highlights.end(), [&](const Highlight& h) { return h.name == name; });
}

std::vector<Highlight> highlightsOf(const QString& text, Grammar grammar) {
    return SyntaxHighlighter::highlightsSynchronously(text, grammar).value_or(std::vector<Highlight>{});
}

// Ranges count UTF-16 units, so a character outside the basic plane is two of them.
TEST(SyntaxTree, RangesCountUtf16Units) {
    const QString text = QString::fromUtf8("s = \"😀\"\ndef f():\n    pass\n");
    const auto highlights = highlightsOf(text, Grammar::python);
    EXPECT_TRUE(has(highlights, {4, 4, "string"}));
    EXPECT_TRUE(has(highlights, {9, 3, "keyword"}));
}

TEST(SyntaxTree, InjectedLanguagesAreHighlightedInPlace) {
    const QString markdown = "# Title\n\n```python\ndef f(): pass\n```\n";
    EXPECT_TRUE(has(highlightsOf(markdown, Grammar::markdown), {19, 3, "keyword"}));
    const QString html = "<p>x</p><script>let y = 1;</script>";
    EXPECT_TRUE(has(highlightsOf(html, Grammar::html), {16, 3, "keyword"}));
    // A fence of no known language stays plain inside.
    const QString unknown = "```klingon\ndef f(): pass\n```\n";
    EXPECT_FALSE(anyNamed(highlightsOf(unknown, Grammar::markdown), "keyword"));
}

TEST(SyntaxTree, TextTestsDecideMatchesAndPrivateCapturesStayHidden) {
    const auto regex = highlightsOf("val r = Regex(\"[abc]?\")", Grammar::kotlin);
    EXPECT_TRUE(anyNamed(regex, "string.regex"));
    EXPECT_FALSE(std::any_of(regex.begin(), regex.end(), [](const Highlight& h) { return h.name.startsWith(u'_'); }));
    EXPECT_FALSE(anyNamed(highlightsOf("val r = Other(\"[abc]?\")", Grammar::kotlin), "string.regex"));
    EXPECT_TRUE(anyNamed(highlightsOf("{\"a\": 1}", Grammar::json), "string.special.key"));
}

TEST(SyntaxTree, AnEditedTreeHighlightsLikeAFreshOne) {
    auto tree = SyntaxTree::make(Grammar::python, "x = 1\n");
    ASSERT_TRUE(tree);
    const QString inserted = "def g(): pass\n";
    QString text = inserted + "x = 1\n";
    tree->edit(0, 0, inserted);
    EXPECT_EQ(tree->highlights(0, text.size()), SyntaxTree::make(Grammar::python, text)->highlights(0, text.size()));
    EXPECT_TRUE(has(tree->highlights(0, text.size()), {0, 3, "keyword"}));
    EXPECT_EQ(tree->lines(), LineStarts(text));

    // Only what touches the range.
    const auto second = tree->highlights(inserted.size(), 5);
    EXPECT_FALSE(has(second, {0, 3, "keyword"}));
    EXPECT_TRUE(tree->highlights(-1, 4).empty());
}

// A range deep in a long text, whose root has thousands of children, highlights as the
// whole text does there.
TEST(SyntaxTree, ARangeOfALongTextHighlightsAsTheWholeText) {
    const struct {
        Grammar grammar;
        QString line;
    } cases[] = {
        {Grammar::cpp, "int f(int x) { return x + 1; } // c\nconst char* s = R\"py(def g(): pass)py\";\n"},
        {Grammar::python, "def add(a, b):\n    return a + b  # sum\nX = 'text'\n"},
        {Grammar::javascript, "const add = (a, b) => { return a + b; }; // sum\n/re+/g;\n"},
        {Grammar::rust, "fn add(a: i32, b: i32) -> i32 { a + b } // sum\n"},
        {Grammar::kotlin, "fun add(a: Int, b: Int): Int { return a + b }\nval r = Regex(\"[a]\")\n"},
        {Grammar::markdown, "# Title\n\nSome *text*.\n\n```python\ndef f(): pass\n```\n\n"},
        {Grammar::html, "<p>a</p><script>let y = 1;</script>\n"},
    };
    for (const auto& c : cases) {
        const QString text = c.line.repeated(2000);
        const auto tree = SyntaxTree::make(c.grammar, text);
        ASSERT_TRUE(tree) << rawValue(c.grammar).toStdString();
        for (const qsizetype from : {qsizetype(0), text.size() / 2 + 3, text.size() - 200}) {
            const qsizetype to = from + 150;
            // What meets the range itself; tree-sitter also hands what only touches its edges.
            auto within = [&](std::vector<Highlight> highlights) {
                std::erase_if(highlights,
                              [&](const Highlight& h) { return h.location >= to || h.location + h.length <= from; });
                return highlights;
            };
            EXPECT_EQ(within(tree->highlights(from, to - from)), within(tree->highlights(0, text.size())))
                << rawValue(c.grammar).toStdString() << " at " << from;
        }
    }
}

// Nesting deeper than a grammar's scanner can save parses, edits and highlights within the
// text, and what follows it still highlights.
TEST(SyntaxTree, NestingDeeperThanAScannerSavesStaysWithinTheText) {
    struct Case {
        std::string name;
        Grammar grammar;
        QString text;
        Highlight after;
    };
    std::vector<Case> cases;
    for (const auto& [name, text] : deep_nesting::markdown()) {
        const QString heading = text + "\n# Title\n";
        cases.push_back({name, Grammar::markdown, heading, {qsizetype(heading.size() - 6), 5, "text.title"}});
    }
    const QString yaml = QString("- ").repeated(600) + "a\n";
    cases.push_back({"600 yaml sequences", Grammar::yaml, yaml, {}});
    const QString kotlin =
        "val s = " + QString("\"${").repeated(1100) + QString("}\"").repeated(1100) + "\nfun f() {}\n";
    cases.push_back({"1100 kotlin strings", Grammar::kotlin, kotlin, {}});
    // Open heredocs whose saved state ends a few bytes past the buffer, which their scanners'
    // checks of its room let through: 93 of seven-letter words, 33 of 27 letters.
    for (const int letters : {7, 27}) {
        const int count = letters == 7 ? 93 : 33;
        QStringList words;
        for (int i = 0; i < count; ++i) words << QStringLiteral("W%1").arg(i, letters - 1, 10, QChar(u'0'));
        QString ruby = "x(<<~" + words.join(", <<~") + ")\n";
        for (const QString& word : words) ruby += "  y\n" + word + "\n";
        ruby += "z = 1\n";
        cases.push_back({QStringLiteral("%1 ruby heredocs").arg(count).toStdString(),
                         Grammar::ruby,
                         ruby,
                         {ruby.size() - 2, 1, "number"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = SyntaxTree::make(c.grammar, c.text);
        ASSERT_TRUE(tree);
        for (const Highlight& h : tree->highlights(0, c.text.size()))
            EXPECT_TRUE(h.location >= 0 && h.length >= 0 && h.location + h.length <= c.text.size());
        if (!c.after.name.isEmpty()) {
            EXPECT_TRUE(has(tree->highlights(0, c.text.size()), c.after));
        }
        // An edit in the depths reparses from the scanner's saved states.
        const qsizetype middle = c.text.size() / 2;
        tree->edit(middle, 1, QString());
        tree->edit(middle, 0, c.text.mid(middle, 1));
        EXPECT_EQ(tree->highlights(0, c.text.size()),
                  SyntaxTree::make(c.grammar, c.text)->highlights(0, c.text.size()));
        EXPECT_TRUE(SyntaxHighlighter::highlightsSynchronously(c.text, c.grammar));
    }
}

// A run of stars can leave a node with a child for every star: a runtime that counts a
// node's children in 16 bits frees one of 65,536 twice and the process ends.
TEST(SyntaxTree, ANodeOfMoreThanSixtyFiveThousandChildrenParsesAndHighlights) {
    const QString stars = QString("*").repeated(70'000) + "\nx;\n";
    for (const Grammar grammar : {Grammar::c, Grammar::cpp, Grammar::python, Grammar::rust}) {
        SCOPED_TRACE(rawValue(grammar).toStdString());
        const auto tree = SyntaxTree::make(grammar, stars);
        ASSERT_TRUE(tree);
        for (const Highlight& h : tree->highlights(0, stars.size()))
            EXPECT_TRUE(h.location >= 0 && h.length >= 0 && h.location + h.length <= stars.size());
        tree->edit(35'000, 1, QString());
        tree->highlights(0, stars.size() - 1);
    }
}

// Highlights begin within a thousand levels of nesting; deeper code is left without colours,
// what follows it keeps them.
TEST(SyntaxTree, HighlightsBeginNoDeeperThanTheirLimit) {
    const auto nested = [](int depth) {
        return "x = " + QString("(").repeated(depth) + "7" + QString(")").repeated(depth) + "\ny = 8\n";
    };
    for (const auto& [depth, deepColoured] : {std::pair{400, true}, std::pair{1'200, false}, std::pair{2'000, false}}) {
        SCOPED_TRACE(depth);
        const QString text = nested(depth);
        const auto highlights = highlightsOf(text, Grammar::python);
        EXPECT_EQ(has(highlights, {4 + depth, 1, "number"}), deepColoured);
        EXPECT_TRUE(has(highlights, {text.size() - 2, 1, "number"}));
    }
}

// Some broken code makes the parser's recovery take the square of its length: in steps, after
// brackets and stars opened and closed again; in the time of each step, after calls closed by
// brackets never opened. Past its budget of work a parse gives up and the code has no colours,
// while ordinary code of any length, and code beside the broken code, keeps them.
TEST(SyntaxTree, AParseBeyondItsWorkGivesUpAndOrdinaryCodeBesideItDoesNot) {
    const std::vector<std::pair<std::string, QString>> broken = {
        {"brackets and stars opened and closed",
         QString("![*").repeated(1'500) + "\nb*]" + QString("(u)*]").repeated(1'500) + "\n"},
        {"calls closed by brackets never opened", (QString("(u)]").repeated(12'000) + "(u)\nb]").repeated(3) + "\n"},
    };
    for (const auto& [name, code] : broken) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SyntaxTree::make(Grammar::cpp, code), nullptr);
        EXPECT_EQ(SyntaxHighlighter::highlightsSynchronously(code, Grammar::cpp), std::nullopt);
        const QString fences = "```cpp\n" + code + "```\n\n```cpp\nreturn 1;\n```\n";
        const auto highlights = highlightsOf(fences, Grammar::markdown);
        EXPECT_TRUE(has(highlights, {qsizetype(fences.indexOf("return")), 6, "keyword"}));
    }
    QString ordinary;
    for (int line = 0; line < 5'000; ++line)
        ordinary += QStringLiteral("int f%1(int x) { return x * %1; }\n").arg(line);
    EXPECT_TRUE(has(highlightsOf(ordinary, Grammar::cpp), {0, 3, "type"}));
}

TEST(SyntaxTree, NoConfigurationNoTree) {
    EXPECT_EQ(SyntaxTree::make(Grammar::dockerfile, "FROM x"), nullptr);
    EXPECT_EQ(SyntaxHighlighter::highlightsSynchronously("FROM x", Grammar::dockerfile), std::nullopt);
    EXPECT_EQ(SyntaxHighlighter::highlightsSynchronously("", Grammar::python), std::vector<Highlight>{});
}

TEST(SyntaxHighlighter, AsksTheQueueOnlyWithAGrammar) {
    const auto none = SyntaxHighlighter::highlightsOfPath("x", "notes.txt");
    EXPECT_TRUE(none.isFinished());
    EXPECT_EQ(none.result(), std::nullopt);
    auto make = SyntaxHighlighter::highlightsOfPath("all:\n\techo hi\n", "build/Makefile");
    auto python = SyntaxHighlighter::highlightsOfLanguage("def f(): pass", " py ");
    make.waitForFinished();
    python.waitForFinished();
    ASSERT_TRUE(make.result());
    EXPECT_FALSE(make.result()->empty());
    ASSERT_TRUE(python.result());
    EXPECT_TRUE(has(*python.result(), {0, 3, "keyword"}));
}

// A parse still running when the program ends would use the grammars after they are gone:
// the application going waits for it.
[[noreturn]] void endTheApplicationDuringAParse() {
    QString text;
    for (int line = 0; line < 20000; ++line) text += QStringLiteral("int f%1(int x) { return x * %1; }\n").arg(line);
    char name[] = "tests";
    char* arguments[] = {name, nullptr};
    int count = 1;
    QFuture<SyntaxHighlighter::Result> parse;
    {
        QCoreApplication application(count, arguments);
        parse = SyntaxHighlighter::highlightsOfLanguage(text, "c");
    }
    std::_Exit(parse.isFinished() ? 0 : 1);
}

TEST(SyntaxHighlighter, TheApplicationGoingWaitsForTheParseInFlight) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endTheApplicationDuringAParse(), testing::ExitedWithCode(0), "");
}

}  // namespace

// Edits in and around injections, each checked against a tree made afresh from the text.
TEST(SyntaxTree, EditsInAndAroundInjectionsHighlightLikeAFreshTree) {
    struct Edit {
        QString find;  // the first occurrence is replaced
        QString replacement;
    };
    struct Case {
        Grammar grammar;
        QString text;
        std::vector<Edit> edits;
    };
    const std::vector<Case> cases = {
        {Grammar::markdown,
         "# T\n\n```python\ndef f(): pass\n```\n\ntext\n\n```js\nlet a = 1;\n```\n\n```rust\nfn g() {}\n```\n",
         {{"pass", "return 1"},                        // inside a fence's code
          {"```js", "```python"},                      // the language of a fence
          {"let a", "def a(): pass\nlet a"},           // lines inside the renamed fence
          {"text", "more text\n\n```c\nint x;\n```"},  // a new fence between others
          {"```\n\n```rust", "\n\n```rust"},           // a closing fence gone: the rest reads anew
          {"fn g", "fn h"},
          {"# T", "# Title"}}},  // far from every fence
        {Grammar::html,
         "<p>a</p><script>let y = 1;</script><style>p { color: red; }</style><script>var z;</script>",
         {{"let y", "const y"}, {"<p>a</p>", "<p>ab</p>"}, {"red", "blue"}, {"</script><style>", "<style>"}}},
        {Grammar::cpp,
         "int a = 1;\nconst char* s = R\"py(def f(): pass)py\";\nint b = 2;\n",
         {{"int a", "long a"}, {"def f", "def g"}, {"R\"py(", "R\"js("}, {")py\"", ")js\""}, {"int b", "x"}}},
    };
    // Each edit parsed before the next, and all of them parsed at once as the tree waits for
    // the next highlights.
    for (const bool inARow : {false, true})
        for (const Case& test : cases) {
            auto tree = SyntaxTree::make(test.grammar, test.text);
            ASSERT_TRUE(tree);
            QString text = test.text;
            for (const Edit& edit : test.edits) {
                const qsizetype at = text.indexOf(edit.find);
                ASSERT_GE(at, 0) << edit.find.toStdString();
                text.replace(at, edit.find.size(), edit.replacement);
                tree->edit(at, edit.find.size(), edit.replacement);
                if (inARow && &edit != &test.edits.back()) continue;
                const auto fresh = SyntaxTree::make(test.grammar, text);
                EXPECT_EQ(tree->highlights(0, text.size()), fresh->highlights(0, text.size()))
                    << (inARow ? "after all edits, the last " : "after ") << "replacing \"" << edit.find.toStdString()
                    << "\" in:\n"
                    << text.toStdString();
            }
        }
}

// Before the reparse, the lines around an edit take their colours from a parse of their
// top-level nodes alone: the same as the whole text's when given, none when that cannot hold.
TEST(SyntaxTree, TheLinesAroundAnEditHighlightAsTheWholeTextWhenGiven) {
    const QString line = "int f(int x) { return x + 1; } // c\nconst char* s = \"text\"; /* note */\n";
    const QString text = line.repeated(2000);
    const qsizetype middle = text.indexOf(line, text.size() / 2);
    const qsizetype shown = middle - 10 * line.size();
    const qsizetype length = 20 * line.size();
    const struct {
        const char* name;
        qsizetype at;
        qsizetype removed;
        QString inserted;
        bool given;
    } cases[] = {
        {"a letter typed", middle + 23, 0, "y", true},
        {"inside a string", middle + line.indexOf("text"), 0, "more ", true},
        {"lines deleted across breaks", middle + 10, line.size(), "", true},
        {"a line pasted", middle, 0, "double g(double y) { return y; }\n", true},
        {"a block comment opened", middle + 4, 0, "/* ", false},
        {"a string left open", middle + 4, 0, "\"", false},
        {"an edit far above", 100, 0, "/* ", false},
    };
    for (const auto& c : cases) {
        auto tree = SyntaxTree::make(Grammar::cpp, text);
        ASSERT_TRUE(tree);
        tree->edit(c.at, c.removed, c.inserted);
        QString edited = text;
        edited.replace(c.at, c.removed, c.inserted);
        const auto nearby = tree->nearbyHighlights(shown, length, 65'536);
        EXPECT_EQ(nearby.has_value(), c.given) << c.name;
        auto within = [&](std::vector<Highlight> highlights) {
            std::erase_if(highlights, [&](const Highlight& h) {
                return h.location >= shown + length || h.location + h.length <= shown;
            });
            return highlights;
        };
        const auto whole = within(tree->highlights(0, edited.size()));
        EXPECT_EQ(whole, within(SyntaxTree::make(Grammar::cpp, edited)->highlights(0, edited.size()))) << c.name;
        if (nearby) {
            EXPECT_EQ(within(*nearby), whole) << c.name;
        }
    }
    auto tree = SyntaxTree::make(Grammar::cpp, text);
    EXPECT_EQ(tree->nearbyHighlights(shown, length, 100), std::nullopt) << "longer than asked";
}

// A reparse stopped for newer edits keeps every edit for the next one.
TEST(SyntaxTree, AnInterruptedReparseParsesAgainWithTheNextHighlights) {
    QString text = QStringLiteral("int f(int x) { return x + 1; }\n").repeated(200);
    auto tree = SyntaxTree::make(Grammar::cpp, text);
    ASSERT_TRUE(tree);
    size_t interrupted = 1;
    tree->setInterruption(&interrupted);
    tree->edit(0, 0, "/* ");
    text.prepend("/* ");
    tree->highlights(0, text.size());
    interrupted = 0;
    tree->edit(40, 0, " */");
    text.insert(40, " */");
    EXPECT_EQ(tree->highlights(0, text.size()), SyntaxTree::make(Grammar::cpp, text)->highlights(0, text.size()));
}

// An interruption reaches the layers injected into the text as well as its own, the first
// parse too; a reparse it stopped, and the injections it left unmade, are done whole once
// it drops.
TEST(SyntaxTree, AnInterruptionStopsEveryLayerAndTheNextHighlightsAreWhole) {
    const QString page = QStringLiteral("<p>a</p><script>let y = 1; const z = 'text';</script>\n").repeated(200);
    size_t interrupted = 1;
    EXPECT_FALSE(SyntaxTree::make(Grammar::html, page, &interrupted)) << "the first parse";
    auto tree = SyntaxTree::make(Grammar::html, page);
    ASSERT_TRUE(tree);
    tree->setInterruption(&interrupted);
    const QString edited = QStringLiteral("<script>let x = 2;</script>\n") + page;
    tree->edit(0, 0, "<script>let x = 2;</script>\n");
    tree->highlights(0, edited.size());
    interrupted = 0;
    const auto whole = tree->highlights(0, edited.size());
    EXPECT_TRUE(anyNamed(whole, "keyword")) << "the script's own colours";
    EXPECT_EQ(whole, SyntaxTree::make(Grammar::html, edited)->highlights(0, edited.size()));
}
