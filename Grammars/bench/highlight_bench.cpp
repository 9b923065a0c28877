// Highlighting about 200,000 UTF-16 units per grammar: the first text of a grammar pays
// for compiling its queries; later ones find them built.

#include "Grammars/SyntaxHighlighter.h"
#include "Grammars/SyntaxTree.h"

#include <benchmark/benchmark.h>

namespace {

// Copies of a sample are joined end to end, so each one brings its own separator: the newline
// after a line comment such as `# tidy` keeps it from swallowing the next copy, and markdownInline
// ends in a space instead.
const char* sampleOf(Grammar grammar) {
    switch (grammar) {
    case Grammar::bash: return "for f in *.txt; do echo \"$f\" | grep -q x && rm \"$f\"; done # tidy\n";
    case Grammar::c: return "static int add(int a, int b) { return a + b; /* sum */ }\n";
    case Grammar::cpp: return "template <class T> auto twice(T x) -> T { return x * 2; } // twice\n";
    case Grammar::cSharp: return "public static int Add(int a, int b) { return a + b; } // sum\n";
    case Grammar::css: return ".button:hover { color: #ff0000; margin: 4px 2em; }\n";
    case Grammar::dockerfile: return "FROM debian:12\n";
    case Grammar::go: return "func add(a int, b int) int { return a + b } // sum\n";
    case Grammar::html: return "<div class=\"x\"><a href=\"/y\">link</a></div>\n";
    case Grammar::java: return "public int add(int a, int b) { return a + b; } // sum\n";
    case Grammar::javascript: return "const add = (a, b) => { return a + b; }; // sum\n";
    case Grammar::json: return "{\"name\": \"x\", \"count\": 12, \"ok\": true},\n";
    case Grammar::kotlin: return "fun add(a: Int, b: Int): Int { return a + b } // sum\n";
    case Grammar::lua: return "local function add(a, b) return a + b end -- sum\n";
    case Grammar::make: return "build: main.o\n\t$(CC) -o $@ $^\n";
    case Grammar::markdown: return "Some *text* with `code` and a [link](http://x).\n\n";
    case Grammar::markdownInline: return "Some *text* with `code` and a [link](http://x). ";
    case Grammar::php: return "<?php function add($a, $b) { return $a + $b; } ?>\n";
    case Grammar::python: return "def add(a, b):\n    return a + b  # sum\n";
    case Grammar::ruby: return "def add(a, b) = a + b # sum\n";
    case Grammar::rust: return "fn add(a: i32, b: i32) -> i32 { a + b } // sum\n";
    case Grammar::sql: return "SELECT name, count(*) FROM users WHERE id > 10 GROUP BY name;\n";
    case Grammar::swift: return "func add(_ a: Int, _ b: Int) -> Int { a + b } // sum\n";
    case Grammar::toml: return "[table]\nname = \"x\"\ncount = 12\n";
    case Grammar::tsx: return "const A = (p: { x: number }) => <div>{p.x}</div>;\n";
    case Grammar::typescript: return "function add(a: number, b: number): number { return a + b; }\n";
    case Grammar::yaml: return "name: x\nitems:\n  - 1\n  - two\n";
    }
    // Reached only by a value that no case lists. `textOf` divides by the sample's length, so a
    // grammar needs a sample that is not empty before it can be measured.
    return "";
}

// Repeats whole samples until the text passes 200,000 units. The division rounds down and the
// added copy makes up for it: Dockerfile's 15 units give 13333 + 1 copies, 200,010 units.
QString textOf(Grammar grammar) {
    const QString line = QString::fromUtf8(sampleOf(grammar));
    return line.repeated(200000 / line.size() + 1);
}

// The text is built before the loop and so is not timed. The label names the grammar, since the
// argument is only its index.
void BM_Highlight(benchmark::State& state) {
    const Grammar grammar = allGrammars[std::size_t(state.range(0))];
    const QString text = textOf(grammar);
    state.SetLabel(rawValue(grammar).toStdString());
    for (auto _ : state) benchmark::DoNotOptimize(SyntaxHighlighter::highlightsSynchronously(text, grammar));
    state.counters["units"] = double(text.size());
}
// DenseRange includes both ends, hence the - 1.
BENCHMARK(BM_Highlight)->DenseRange(0, int(allGrammars.size()) - 1)->Unit(benchmark::kMillisecond);

// An edit of one character in the middle of a C++ file of that many lines, then the visible
// lines' highlights: the work grows with the change and the range, not the file.
void BM_EditAndHighlightVisible(benchmark::State& state) {
    QString text;
    for (int line = 0; line < state.range(0); ++line)
        text += QStringLiteral("int f%1(int x) { return x + 1; }\n").arg(line);
    auto tree = SyntaxTree::make(Grammar::cpp, text);
    // Stays valid throughout, since each round takes out the character it put in.
    const qsizetype middle = text.size() / 2;
    for (auto _ : state) {
        tree->edit(middle, 0, QStringLiteral("x"));
        // The reparse happens here, not in `edit`. From the second round on it also covers the
        // deletion that ended the round before. A file under about 120 lines would make the
        // location negative, and the range empty.
        benchmark::DoNotOptimize(tree->highlights(middle - 2000, 4000));
        tree->edit(middle, 1, QString());
    }
}
// The second file is about 35 times as long, while the edit and the range stay the same size.
BENCHMARK(BM_EditAndHighlightVisible)->Arg(3'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines `main`, so it stands outside the namespace.
BENCHMARK_MAIN();
