#include "TolvaUI/Controls/TextSearch.h"

#include "TestSupport/Patience.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every start of the query in the document's own text, ignoring case, overlapping ones too.
std::vector<int> everyMatch(const QTextDocument& document, const QString& query) {
    const QString text = document.toRawText();
    std::vector<int> starts;
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + 1, Qt::CaseInsensitive))
        starts.push_back(int(at));
    return starts;
}

bool finished(const TextSearch& search) {
    return Testing::eventually([&] { return !search.isSearching(); });
}

// Lines with the query now and then, longer than a few slices.
QString manyLines(int lines) {
    QString text;
    for (int line = 0; line < lines; ++line)
        text += QStringLiteral("line %1 of the text%2\n").arg(line).arg(line % 7 == 0 ? " Needle" : "");
    return text;
}

}  // namespace

// The matches after each edit are those of the edited text searched whole, and each edit
// looks again only near itself.
TEST(TextSearch, EditsLookAgainOnlyWhereTheyCanMakeOrBreakAMatch) {
    QTextDocument document(manyLines(40'000));
    ASSERT_GT(document.characterCount(), 3 * TextSearch::sliceWork);
    TextSearch search;
    search.search(&document, QStringLiteral("needle"), document.characterCount() / 2);
    ASSERT_TRUE(finished(search));
    EXPECT_EQ(search.matches(), everyMatch(document, "needle"));
    EXPECT_EQ(search.count(), int(everyMatch(document, "needle").size()));
    EXPECT_EQ(search.looked(), document.characterCount() - 1) << "each place looked at once";

    const int middle = everyMatch(document, "needle")[100];
    const struct {
        const char* name;
        int at;
        int removed;
        QString added;
    } edits[] = {
        {"a match made", 10, 0, QStringLiteral("NEEDLE")},
        {"a match broken in its middle", middle + 3, 1, QStringLiteral("x")},
        {"a match joined across the edit", middle + 2, 0, QStringLiteral("edle ne")},
        {"text after the last line", document.characterCount() - 1, 0, QStringLiteral("needleneedle\n")},
        {"a line taken out", 200, 60, QString()},
        {"a match made of two halves", 500, 0, QStringLiteral("nee")},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        const qint64 before = search.looked();
        QTextCursor cursor(&document);
        cursor.setPosition(edit.at);
        cursor.setPosition(edit.at + edit.removed, QTextCursor::KeepAnchor);
        cursor.insertText(edit.added);
        ASSERT_TRUE(finished(search));
        EXPECT_EQ(search.matches(), everyMatch(document, "needle"));
        EXPECT_LE(search.looked() - before, edit.added.size() + 6);
    }
    // An edit while the whole is being searched.
    search.search(&document, QStringLiteral("e"));
    QTextCursor start(&document);
    start.insertText(QStringLiteral("eee"));
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("e"));
    ASSERT_TRUE(finished(search));
    EXPECT_EQ(search.matches(), everyMatch(document, "e"));
}

// A step goes round the text, and is known only once the search has looked far enough.
TEST(TextSearch, StepsWrapAndWaitForTheSearch) {
    QTextDocument document(QStringLiteral("aaa b aa b"));
    TextSearch search;
    search.search(&document, QStringLiteral("aa"));
    EXPECT_FALSE(search.step(0, true)) << "not looked yet";
    ASSERT_TRUE(finished(search));
    EXPECT_EQ(search.matches(), (std::vector<int>{0, 1, 6})) << "overlapping matches";
    const struct {
        int from;
        bool forward;
        std::optional<int> to;
    } steps[] = {{0, true, 0}, {2, true, 6}, {7, true, 0}, {6, false, 1}, {0, false, 6}, {1, false, 0}};
    using Known = std::optional<std::optional<int>>;
    for (const auto& step : steps) EXPECT_EQ(search.step(step.from, step.forward), Known(step.to)) << step.from;
    search.search(&document, QStringLiteral("zz"));
    ASSERT_TRUE(finished(search));
    EXPECT_EQ(search.step(3, true), Known(std::optional<int>())) << "known: none";
    EXPECT_EQ(search.count(), 0);
}

// The text of tables and lists keeps one character for each document position.
TEST(TextSearch, FindsTheRightPlacesInTablesAndFrames) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("before fish"));
    QTextTable* table = cursor.insertTable(2, 2);
    for (int cell = 0; cell < 4; ++cell) {
        table->cellAt(cell / 2, cell % 2).firstCursorPosition().insertText(QStringLiteral("cell %1 fish").arg(cell));
    }
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("after FISH"));
    TextSearch search;
    search.search(&document, QStringLiteral("fish"));
    ASSERT_TRUE(finished(search));
    ASSERT_EQ(search.count(), 6);
    for (const int start : search.matches()) {
        QTextCursor found(&document);
        found.setPosition(start);
        found.setPosition(start + 4, QTextCursor::KeepAnchor);
        EXPECT_EQ(found.selectedText().toLower(), "fish") << start;
    }
}

// A long text to find in long runs of its letter (a double-clicked word in a generated file):
// every slice compares a bounded number of characters, whatever the length of the query and
// the number of matches, the events posted after a slice run before the next, and the
// matches, overlapping ones too, are all found.
TEST(TextSearch, ALongQueryInLongRunsIsSearchedInSlicesOfBoundedWork) {
    constexpr int lines = 10;
    constexpr int run = 19'000;
    const QString query(5'000, u'a');
    QTextDocument document(QStringList(lines, QString(run, u'A')).join(u'\n'));
    ASSERT_GT(document.characterCount(), TextSearch::sliceWork);
    TextSearch search;
    QObject context;
    int slices = 0;
    bool probing = false;
    qint64 mostCompared = 0;
    QObject::connect(&search, &TextSearch::changed, &context, [&] {
        if (search.sliceCompared() == 0) return;  // the new query, before any slice
        ++slices;
        mostCompared = std::max(mostCompared, search.sliceCompared());
        EXPECT_FALSE(probing) << "a slice ran before the events posted after the one before it";
        probing = true;
        QMetaObject::invokeMethod(&context, [&] { probing = false; }, Qt::QueuedConnection);
    });
    search.search(&document, query, document.characterCount() / 3);
    ASSERT_TRUE(finished(search));
    EXPECT_GT(slices, 1);
    EXPECT_LE(mostCompared, TextSearch::sliceWork + query.size());
    std::vector<int> expected;
    for (int line = 0; line < lines; ++line)
        for (int start = 0; start + query.size() <= run; ++start) expected.push_back(line * (run + 1) + start);
    EXPECT_EQ(search.matches(), expected);
}
