/*
 * Checks the text search from the git command line up to the list of matches shown. The first
 * tests take the pure steps alone: options become git grep arguments, output bytes become matches,
 * and a highlighter marks ranges that a snippet then shifts to fit its shortened text. The fixture
 * tests drive a whole search with a fake clock and scripted git answers, so delays are exact, but
 * the marking of lines runs on another thread and has to be waited for with settled(). The last
 * test runs real git on temporary folders to check the limit on matches and the ignore rules.
 */
#include "TolvaCore/tests/Git/GitTesting.h"

#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/Search/ContentSearch.h"
#include "TolvaCore/Search/GitGrep.h"
#include "TolvaCore/Search/MatchHighlighter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace GitTesting;
using namespace std::chrono_literals;
using Phase = ContentSearch::Phase;

namespace {

// The two empty braces are the include and exclude lists, so these options carry no path filter.
GitGrep::Options options(const QString& query, bool matchCase = false, bool wholeWord = false, bool regex = false) {
    return {query, matchCase, wholeWord, regex, {}, {}};
}

// Builds one record as git grep -n -z prints it: path, NUL, line number, NUL, text, line feed. The
// NULs are added as single characters because a string literal would end at the first one.
QByteArray record(const QByteArray& path, int line, const QByteArray& text) {
    return path + '\0' + QByteArray::number(line) + '\0' + text + '\n';
}

}  // namespace

// The query "-v" is itself a git option, so it has to follow -e to be read as a pattern, and the
// paths have to follow "--".
TEST(GitGrep, Arguments) {
    const GitGrep::Options given{"-v", false, true, false, "src/, *.ts", "node_modules"};
    // Ignoring case gives -i, whole words give -w and a plain query gives -F. The include "src/"
    // becomes one pathspec for what lies below it, while the exclude "node_modules" becomes two,
    // since the name may be a file or a folder.
    const QStringList tail = {"-i",
                              "-w",
                              "-F",
                              "-e",
                              "-v",
                              "--",
                              ":(glob)**/src/**",
                              ":(glob)**/*.ts",
                              ":(exclude,glob)**/node_modules",
                              ":(exclude,glob)**/node_modules/**"};
    const QStringList head = {"grep", "-n", "-z", "-I", "--no-color", "--max-count=200"};
    EXPECT_EQ(GitGrep::arguments(given, true), head + QStringList({"--untracked"}) + tail);
    EXPECT_EQ(GitGrep::arguments(given, false), head + QStringList({"--no-index", "--exclude-standard"}) + tail);
    // Matching case drops -i, and a regular expression swaps -F for -E. The closing "--" stays
    // even when no pathspec follows it.
    EXPECT_EQ(GitGrep::arguments(options("a(b", true, false, true), true),
              head + QStringList({"--untracked", "-E", "-e", "a(b", "--"}));
    // Patterns are split at commas and trimmed of tabs and of the wide space U+3000 as well. Blank
    // entries are dropped, because an empty pattern would otherwise turn into a pathspec.
    EXPECT_EQ(GitGrep::patterns(" *.ts,\t, ,src/ \u3000"), QStringList({"*.ts", "src/"}));
    EXPECT_EQ(GitGrep::pathspecs(" , ", "/"), QStringList());
    const std::pair<QString, QStringList> globs[] = {
        {"*.ts", {"**/*.ts"}},
        {"README.md", {"**/README.md", "**/README.md/**"}},
        {"src/", {"**/src/**"}},
        {"/src", {"src", "src/**"}},
        {"./src/*.ts", {"src/*.ts"}},
        {"**/build", {"**/build"}},
        {"/", {}},
        {"./", {}},
        {".//x", {"/x", "/x/**"}},
    };
    for (const auto& [pattern, expected] : globs) EXPECT_EQ(GitGrep::globs(pattern), expected) << pattern.toStdString();
}

TEST(GitGrep, ParsesRecordsUpToTheLimit) {
    // Good records are mixed with three that must be skipped: one with a single NUL, one whose
    // number is emptied and one whose number is "x". The explicit lengths 13 and 11 keep the NULs
    // inside the literals, which would otherwise cut them short.
    const QByteArray output =
        record("a.c", 12, "int x;") + record("b c.c", 3, "crlf\r") + QByteArray("only\0one nul\n", 13) +
        record("n.c", 0, "").replace("0", "") + record("l.c", 1, "").replace("1", "x") +
        record("z.c", 5, QByteArray("nul\0in text", 11)) + record("+.c", -2, "signed") + record("bad\xff.c", 1, "\xfe");
    const GitGrep::Parsed parsed = GitGrep::parse(output, 10);
    // Five records survive. The carriage return of a CRLF line is dropped, a NUL within the text
    // is kept because the first two alone separate fields, and bytes that are not UTF-8 become
    // U+FFFD.
    const std::vector<GitGrep::Match> expected = {
        {"a.c", 12, "int x;"},
        {"b c.c", 3, "crlf"},
        {"z.c", 5, QString::fromUtf8(QByteArray("nul\0in text", 11))},
        {"+.c", -2, "signed"},
        {QString::fromUtf8("bad\xef\xbf\xbd.c"), 1, QString::fromUtf8("\xef\xbf\xbd")},
    };
    EXPECT_EQ(parsed.matches, expected);
    EXPECT_FALSE(parsed.truncated);
    EXPECT_TRUE(GitGrep::parse("", 10).matches.empty());
    EXPECT_EQ(GitGrep::parse(output, 2).matches.size(), 2u);
    EXPECT_TRUE(GitGrep::parse(output, 2).truncated);
    // Reaching the limit is not enough to count as truncated: a further valid record has to
    // follow. Here two matches fill the limit of 2 and the junk after them is no match, so nothing
    // was lost.
    EXPECT_FALSE(GitGrep::parse(record("a", 1, "x") + record("b", 1, "y") + "junk\n", 2).truncated);
    EXPECT_TRUE(GitGrep::parse(record("a", 1, "x"), 0).truncated);
}

// A line feed ends a record but may also be part of a path, so the output can't simply be split
// into lines first. The last two cases check that a broken piece yields no match and, when a good
// record follows it, that this record is still found.
TEST(GitGrep, PathsWithLineFeedsAreReadWhole) {
    const struct {
        QByteArray output;
        QStringList paths;
    } cases[] = {
        {record("line\nfeed.txt", 1, "x"), {"line\nfeed.txt"}},
        {record("two\n\nfeeds", 2, "y") + record("a.c", 3, "z"), {"two\n\nfeeds", "a.c"}},
        {record("a.c", 1, "x") + "cut\n", {"a.c"}},
        {QByteArray("no\nnumber\0x\n", 12) + record("b.c", 1, "y"), {"b.c"}},
    };
    for (const auto& c : cases) {
        QStringList paths;
        for (const GitGrep::Match& match : GitGrep::parse(c.output, 10).matches) paths << match.path;
        EXPECT_EQ(paths, c.paths) << c.output.toStdString();
    }
}

// A range is a start and a length in UTF-16 units, so the emoji before "x" takes two and the match
// starts at 2.
TEST(MatchHighlighter, Ranges) {
    struct Case {
        GitGrep::Options options;
        QString text;
        std::vector<TextRange> expected;
    };
    // For whole words, underscores, digits and accented letters count as part of a word, so "foo"
    // is marked at 0, 7 and 30 but not in foo_bar, afoo or foo2. An alternation has to be bounded
    // as one group, or "a|b" would also mark the letters of "ab". Empty matches of "a*" and an
    // expression that does not compile give no range. A plain query containing "\E" must still be
    // taken literally.
    const Case cases[] = {
        {options("a.c"), "abc a.c", {{4, 3}}},
        {options("a.c", false, false, true), "abc a.c", {{0, 3}, {4, 3}}},
        {options("foo", false, true), "foo-x (foo) foo_bar afoo foo2 foo", {{0, 3}, {7, 3}, {30, 3}}},
        {options("FoO"), "foo FOO fOo", {{0, 3}, {4, 3}, {8, 3}}},
        {options("FoO", true), "foo FOO FoO", {{8, 3}}},
        {options("(a", false, false, true), "(a", {}},
        {options("a*", false, false, true), "aa b a", {{0, 2}, {5, 1}}},
        {options("x"), QString::fromUtf8("\xf0\x9f\x98\x80x"), {{2, 1}}},
        {options(QString::fromUtf8("\xc3\xa9"), false, true), QString::fromUtf8("caf\xc3\xa9 \xc3\xa9"), {{5, 1}}},
        {options("a|b", false, true, true), "a ab b", {{0, 1}, {5, 1}}},
        {options("\\E[x]"), "a\\E[x]", {{1, 5}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchHighlighter(c.options).ranges(c.text), c.expected) << c.text.toStdString();
}

// The expression is valid, but its nested repeats can split 40 letters in a huge number of ways
// before the final "b" rules them all out. The attempt has to be given up with no marks. The
// second text shows that giving up once does not disable the highlighter for later lines.
TEST(MatchHighlighter, AnExpressionThatBacktracksWithoutEndMarksNothing) {
    const MatchHighlighter highlighter(options("(a+)+$", true, false, true));
    ASSERT_TRUE(highlighter.expression);
    EXPECT_TRUE(highlighter.ranges(QString(40, u'a') + u'b').empty());
    EXPECT_EQ(highlighter.ranges("aaa"), (std::vector<TextRange>{{0, 3}}));
}

// A match carries two sets of positions: highlights count within the shortened text, while the
// location gives line, column and length in the full line. Mixing them up would mark the wrong
// letters or send the cursor to the wrong place.
TEST(ContentSearchMatch, Snippets) {
    struct Case {
        QString line;
        QString query;
        QString text;
        std::vector<TextRange> highlights;
        TextLocation location;
    };
    const QString spaces = "    ";
    // In long1 the match is at column 30, too far from the start of the text, so the snippet
    // begins 12 units before it, at 18. The leading ellipsis takes one more, which puts the
    // highlight at 13. In long2 the match is only 24 units past the indent, so the snippet starts
    // right after the spaces and needs no leading ellipsis.
    const QString long1 = spaces + QString(26, u'x') + "find" + QString(300, u'y');
    const QString long2 = spaces + QString(24, u'x') + "find" + QString(300, u'y');
    const QString thousand = QString(10, u'a') + "find" + QString(986, u'b');
    // For " find" the match begins in the indent that the snippet drops, so its highlight is
    // clipped to {0, 4} while the location keeps column 1 and length 5. A match of no length, or
    // none at all, gives no highlight and points to the start of the line.
    const Case cases[] = {
        {long1, "find", QStringLiteral("…") + long1.mid(18, 240) + QStringLiteral("…"), {{13, 4}}, {7, 30, 4}},
        {long2, "find", long2.mid(4, 240) + QStringLiteral("…"), {{24, 4}}, {7, 28, 4}},
        {thousand, "find", thousand.left(240) + QStringLiteral("…"), {{10, 4}}, {7, 10, 4}},
        {"  find me", " find", "find me", {{0, 4}}, {7, 1, 5}},
        {"", "^", "", {}, {7, 0, 0}},
        {"no match here", "zzz", "no match here", {}, {7, 0, 0}},
    };
    for (const Case& c : cases) {
        const ContentSearchMatch match({"p", 7, c.line},
                                       MatchHighlighter(options(c.query, false, false, c.query == "^")));
        EXPECT_EQ(match.text, c.text) << c.line.left(30).toStdString();
        EXPECT_EQ(match.highlights, c.highlights) << c.line.left(30).toStdString();
        EXPECT_EQ(match.location, c.location) << c.line.left(30).toStdString();
        EXPECT_EQ(match.id(), "p:7");
    }
    // A snippet never cuts a character with its combining mark in two.
    const QString combining = QString(300, u'e') + QString::fromUtf8("e\xcc\x81") + "tail";
    // The accent is the 241st unit, so a plain cut at 240 would keep the "e" and lose its accent.
    // The whole character is left out instead, and 239 letters remain before the ellipsis.
    const ContentSearchMatch cut({"p", 1, QString(239, u'a') + QString::fromUtf8("e\xcc\x81") + "z"},
                                 MatchHighlighter(options("a")));
    EXPECT_EQ(cut.text, QString(239, u'a') + QStringLiteral("…"));
    EXPECT_FALSE(combining.isEmpty());
}

// Time stands still until a test advances the clock, so a pending search can't start on its own.
// The scripted git is shared with the search, which lets a test set the next answers and read the
// calls made. The search is declared last because it is built from the other two, and it is
// destroyed before them.
class ScriptedSearch : public ::testing::Test {
protected:
    Platform::FakeMainExecutor clock;
    std::shared_ptr<ScriptedGit> git = std::make_shared<ScriptedGit>();
    ContentSearch search{"/root", git, clock};
    // The matches are marked away from the main thread: the result comes a little later.
    bool settled() {
        return Testing::eventually([&] { return search.state().phase != Phase::searching; });
    }
};

TEST_F(ScriptedSearch, TypingWithinAQuarterSecondRunsOneSearch) {
    git->answers = {GitRun{0, record("a.c", 1, "abc"), {}}};
    QSignalSpy options(&search, &ContentSearch::optionsChanged);
    search.setQuery("a");
    EXPECT_EQ(search.state().phase, Phase::searching);
    clock.advance(100ms);
    search.setQuery("ab");
    clock.advance(100ms);
    search.setQuery("abc");
    search.setQuery("abc");
    EXPECT_EQ(options.count(), 3) << "the same query again changes nothing";
    // The last real change came at 200 ms and restarted the wait of 250 ms. At 449 ms nothing may
    // have run yet, and one millisecond later exactly one call is due.
    clock.advance(249ms);
    EXPECT_TRUE(git->calls.empty());
    clock.advance(1ms);
    ASSERT_EQ(git->calls.size(), 1u);
    ASSERT_TRUE(settled());
    EXPECT_EQ(git->calls[0].arguments[git->calls[0].arguments.indexOf("-e") + 1], "abc");
    EXPECT_EQ(git->calls[0].directory, "/root");
    EXPECT_EQ(git->calls[0].timeout, 60);
    EXPECT_EQ(search.state().phase, Phase::done);
    ASSERT_EQ(search.files().size(), 1u);
    EXPECT_EQ(search.matchCount(), 1);

    search.setShowsFilters(true);
    search.setCollapsed({"a.c"});
    clock.advance(1s);
    EXPECT_EQ(git->calls.size(), 1u) << "the view's own state searches nothing";

    // Clearing the query takes effect at once: the phase turns idle and the old matches go, with
    // no delay and no call to git.
    search.setQuery("");
    EXPECT_EQ(search.state().phase, Phase::idle);
    EXPECT_TRUE(search.files().empty());
    EXPECT_EQ(search.matchCount(), 0);
    clock.advance(1s);
    EXPECT_EQ(git->calls.size(), 1u);
}

TEST_F(ScriptedSearch, SearchNowAndOutcomes) {
    // This change also schedules a delayed search. searchNow() has to take its place, not add to
    // it, or a second call would follow.
    search.setQuery(" ");
    // The two matches in "a" are separated by one in "b", yet they are gathered under one file,
    // and the files keep the order in which they first appear.
    git->answers = {GitRun{0, record("a", 1, " x") + record("b", 2, " y") + record("a", 3, " z"), {}}};
    search.searchNow();
    clock.advance(0ms);
    ASSERT_TRUE(settled());
    ASSERT_EQ(git->calls.size(), 1u) << "a query of one space is searched, once";
    ASSERT_EQ(search.files().size(), 2u);
    EXPECT_EQ(search.files()[0].path, "a");
    EXPECT_EQ(search.files()[0].matches.size(), 2u);
    EXPECT_EQ(search.matchCount(), 3);

    // The message shown is the last line of the error output that is not blank. A failed run has
    // no lines to mark, so the state can be read without settled().
    git->answers = {GitRun{2, {}, "fatal: first\nfatal: last line\n\n"}};
    search.setRegex(true);
    clock.advance(250ms);
    EXPECT_EQ(search.state(), (ContentSearch::State{Phase::failed, "fatal: last line"}));
    EXPECT_EQ(search.matchCount(), 3) << "the earlier result stays";

    // No value stands for a run that gave no outcome at all, so there is no git message to show
    // and a fixed one is used.
    git->answers = {std::nullopt};
    search.setWholeWord(true);
    clock.advance(250ms);
    EXPECT_EQ(search.state(), (ContentSearch::State{Phase::failed, "The search didn't finish."}));

    // git grep exits with 1 when nothing matches. That is a finished search, so unlike a failure
    // it replaces the earlier matches with an empty list.
    git->answers = {GitRun{1, {}, {}}};
    search.setMatchCase(true);
    clock.advance(250ms);
    ASSERT_TRUE(settled());
    EXPECT_EQ(search.state().phase, Phase::done);
    EXPECT_TRUE(search.files().empty());

    git->calls.clear();
    // Outside a repository the first run fails with 128. The search then runs again with
    // --no-index and reports that second answer, so the first failure does not reach the state.
    git->answers = {GitRun{128, {}, "fatal: not a git repository (or any parent)"}, GitRun{0, record("f", 1, " "), {}}};
    search.setInclude("*.c");
    clock.advance(250ms);
    ASSERT_TRUE(settled());
    ASSERT_EQ(git->calls.size(), 2u);
    EXPECT_TRUE(git->calls[1].arguments.contains("--no-index"));
    EXPECT_EQ(search.matchCount(), 1);
}

TEST_F(ScriptedSearch, ASearchOfTheCallersOwnIsNotDroppedByLaterChanges) {
    search.setQuery("x");
    git->answers = {GitRun{0, record("own", 1, "x"), {}}};
    // Setting the query has left a delayed search pending. Calling search() directly drops it, and
    // advancing the clock by a second shows that it does not come back to replace this result.
    wait(search.search());
    EXPECT_EQ(git->calls.size(), 1u) << "the pending search was dropped";
    clock.advance(1s);
    EXPECT_EQ(git->calls.size(), 1u);
    EXPECT_EQ(search.files()[0].path, "own");
}

TEST_F(ScriptedSearch, AnExpressionThatBacktracksIsMarkedAwayFromTheMainThread) {
    // Each of the 100 lines is costly to mark with this expression. The scripted answer is already
    // there, so a phase still at searching after the advance shows that the marking was handed to
    // another thread.
    QByteArray output;
    for (int line = 1; line <= 100; ++line) output += record("a.txt", line, QByteArray(40, 'a') + 'b');
    git->answers = {GitRun{0, output, {}}};
    search.setRegex(true);
    search.setQuery("(a+)+$");
    clock.advance(250ms);
    ASSERT_EQ(git->calls.size(), 1u);
    EXPECT_EQ(search.state().phase, Phase::searching) << "the main thread is back before the lines are marked";
    ASSERT_TRUE(settled());
    EXPECT_EQ(search.state().phase, Phase::done);
    ASSERT_EQ(search.files().size(), 1u);
    EXPECT_EQ(search.matchCount(), 100);
    // Lines whose marking was given up still count as matches, because git found them. They just
    // have no highlights.
    EXPECT_TRUE(search.files()[0].matches[0].highlights.empty());
}

TEST(ContentSearch, RealRepositoriesAndFolders) {
    Repositories repos;
    // 25 files of 200 lines give exactly 5000 matches. 200 is also the --max-count passed to git,
    // so more lines in one file would not raise the total.
    QByteArray many;
    for (int i = 0; i < 200; ++i) many += "needle\n";
    std::vector<std::pair<QString, QByteArray>> files;
    for (int i = 0; i < 25; ++i) files.emplace_back(QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0')), many);
    repos.repository("r", files);
    ContentSearch search(repos.path("r"), repos.host());
    const auto searchFor = [&](const QString& query) {
        search.setQuery(query);
        wait(search.search());
    };
    searchFor("needle");
    EXPECT_EQ(search.state().phase, Phase::done);
    EXPECT_EQ(search.matchCount(), 5000);
    EXPECT_FALSE(search.truncated()) << "exactly 5000";
    // One untracked line takes the total to 5001. The count stays at 5000 and the result is marked
    // as truncated. The upper-case query also relies on case being ignored by default.
    repos.write("r/untracked.txt", "needle\n");
    searchFor("NEEDLE");
    EXPECT_EQ(search.matchCount(), 5000);
    EXPECT_TRUE(search.truncated()) << "5001 lines";

    repos.write("plain/a.txt", "  hello there\n");
    repos.write("plain/.gitignore", "b.txt\n");
    repos.write("plain/b.txt", "hello\n");
    // The ceiling keeps git from finding a repository in a folder above the temporary one. Without
    // it the folder might count as part of that repository, and the search without an index would
    // go untested.
    ContentSearch folder(repos.path("plain"), repos.host({"GIT_CEILING_DIRECTORIES=" + repos.path()}));
    folder.setQuery("hello");
    wait(folder.search());
    EXPECT_EQ(folder.state().phase, Phase::done);
    ASSERT_EQ(folder.files().size(), 1u) << "ignore files still apply outside a repository";
    EXPECT_EQ(folder.files()[0].matches[0].text, "hello there");
    EXPECT_EQ(folder.files()[0].matches[0].location, (TextLocation{1, 2, 5}));
}
