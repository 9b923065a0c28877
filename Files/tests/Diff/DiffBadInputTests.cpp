// What git and the user can hand a diff document that it must survive: odd bytes in paths,
// huge lines, a repository in the middle of a merge or gone, cards that point nowhere.
#include "Files/Diff/DiffCardSlot.h"
#include "Files/Diff/DiffDocumentLoader.h"
#include "Files/Diff/DiffDocumentView.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/tests/Diff/DiffDocumentTesting.h"
#include "Files/tests/Diff/DiffTesting.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/Git/DiffLoader.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Adds files named by raw bytes to the loader fixture. The destructor body runs before the base
// class is torn down, so these files are unlinked while the base's members still exist.
struct BadInputFixture : LoaderFixture {
    // Names Qt can't read back can't be removed through it either.
    std::vector<QByteArray> rawNames;
    ~BadInputFixture() {
        // The result is ignored because a name written twice is listed twice, and the second
        // unlink then finds nothing to remove.
        for (const QByteArray& name : rawNames) ::unlink(name.constData());
    }
    // A file under "r" whose name is the given bytes, as they are, with the contents given.
    void writeRaw(const QByteArray& name, const QByteArray& contents) {
        // Only the folder goes through Qt's encoding. The name is appended as bytes, since a trip
        // through QString would turn an invalid byte such as 0xff into a replacement character and
        // name another file.
        const QByteArray full = QFile::encodeName(root()) + '/' + name;
        // The name is noted before the file is opened, so cleanup covers it even when an assertion
        // below returns early.
        rawNames.push_back(full);
        // O_TRUNC lets a second call replace the contents, which is how "old" becomes "new" under
        // the same name.
        const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << full.toStdString();
        ASSERT_EQ(::write(fd, contents.constData(), size_t(contents.size())), contents.size());
        ::close(fd);
    }
};

TEST(DiffBadInput, PathsOfAnyBytesLoadAsTheirOwnSections) {
    // These names collide with syntax around them: git quotes line feeds, tabs, quotes and
    // backslashes in diff headers, and section titles put an arrow between the two names of a
    // rename. Each invalid UTF-8 byte reads as one replacement character, so two bytes give two.
    const struct {
        const char* name;
        QByteArray bytes;
        QString shown;  // how the path reads in the document
    } cases[] = {
        {"a line feed", "line\nfeed.txt", QStringLiteral("line\nfeed.txt")},
        {"a tab", "tab\there.txt", QStringLiteral("tab\there.txt")},
        {"an arrow", "a → b.txt", QStringLiteral("a → b.txt")},
        {"quotes and a backslash", "say \"hi\\\".txt", QStringLiteral("say \"hi\\\".txt")},
        {"invalid UTF-8", "bad\xff\xfe.txt", QStringLiteral("bad\uFFFD\uFFFD.txt")},
    };
    BadInputFixture f;
    f.repositories.repository("r", {{"keep.txt", "x\n"}});
    for (const auto& c : cases) f.writeRaw(c.bytes, "old\n");
    f.repositories.git("r", {"add", "-A"});
    // The old contents have to be committed before the files are rewritten, so that each name
    // shows up as a modified file with one line removed and one added.
    f.repositories.git("r", {"commit", "-qm", "odd names"});
    for (const auto& c : cases) f.writeRaw(c.bytes, "new\n");

    f.loader.setInputs(DocumentTarget::allChanges(f.root(), {}), f.host, f.changes());
    ASSERT_TRUE(f.settled());
    ASSERT_FALSE(f.loader.loaded()->failed);
    const QStringList paths = f.paths();
    // The exact count shows that no name was split into two sections or merged with another. The
    // unchanged keep.txt has no section.
    ASSERT_EQ(paths.size(), qsizetype(std::size(cases))) << paths.join(u'|').toStdString();
    for (const auto& c : cases) {
        EXPECT_TRUE(paths.contains(c.shown)) << c.name << ": " << paths.join(u'|').toStdString();
        const auto source = std::find_if(f.loader.loaded()->sources.begin(), f.loader.loaded()->sources.end(),
                                         [&](const auto& s) { return s.diff.path() == c.shown; });
        // A missing path has already been reported above, and going on here avoids dereferencing
        // the end iterator.
        if (source == f.loader.loaded()->sources.end()) continue;
        EXPECT_EQ(source->title, diffSectionTitle(source->diff, {})) << c.name;
        // Replacing "old" by "new" is one added and one removed line. The sign before the second
        // number is the minus character, not a hyphen.
        EXPECT_TRUE(source->title->endsWith(QStringLiteral("+1 −1"))) << c.name << ": " << source->title->toStdString();
    }

    // Each readable one also opens as a file of its own.
    for (const auto& c : cases) {
        // A replacement character no longer tells which byte it stood for, so this shown path
        // can't be turned back into the file's name.
        if (c.shown.contains(QChar::ReplacementCharacter)) continue;
        DiffDocumentLoader one;
        one.setInputs(DocumentTarget::workingTree(f.root(), c.shown, std::nullopt, false), f.host, f.changes());
        // Both conditions are needed: a value may still be there from an earlier load while a new
        // one runs.
        ASSERT_TRUE(Testing::eventually([&] { return one.loaded().has_value() && !one.isLoading(); })) << c.name;
        EXPECT_EQ(DiffContent::of(one.loaded(), DocumentTarget::Kind::workingTree).kind, DiffContent::Kind::diff)
            << c.name;
    }
}

TEST(DiffBadInput, ARepositoryMidMergeOrGoneGivesAState) {
    BadInputFixture f;
    f.repositories.diverged();
    f.repositories.git("r", {"merge", "-q", "other"}, true);  // stops on the conflict in f.txt
    // MERGE_HEAD exists only while a merge is unfinished, so this confirms that the setup really
    // stopped midway.
    ASSERT_TRUE(QFileInfo::exists(f.root() + "/.git/MERGE_HEAD"));

    f.loader.setInputs(DocumentTarget::allChanges(f.root(), {}), f.host, f.changes());
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(f.loader.loaded()->failed);
    EXPECT_TRUE(f.paths().contains("f.txt")) << f.paths().join(u'|').toStdString();

    // A second loader keeps the single file open beside the list of all changes, so that both live
    // through the removal below.
    DiffDocumentLoader conflicted;
    conflicted.setInputs(DocumentTarget::workingTree(f.root(), "f.txt", std::nullopt, false), f.host, f.changes());
    ASSERT_TRUE(Testing::eventually([&] { return conflicted.loaded().has_value() && !conflicted.isLoading(); }));
    EXPECT_FALSE(conflicted.loaded()->failed);

    // The repository goes away under open documents: all changes gives none (git's failure
    // reads as an empty diff), a file's diff says it can't read it.
    ASSERT_TRUE(QDir(f.root()).removeRecursively());
    // The target is the same as before, and the different "after" value in the changes is what
    // makes the loader run again.
    f.loader.setInputs(DocumentTarget::allChanges(f.root(), {}), f.host, f.changes({}, "after"));
    // The value from the first load may still be present, so having one proves nothing here. The
    // test waits for the loading to end instead.
    ASSERT_TRUE(Testing::eventually([&] { return !f.loader.isLoading(); }));
    ASSERT_TRUE(f.loader.loaded().has_value());
    EXPECT_EQ(DiffContent::of(f.loader.loaded(), DocumentTarget::Kind::allChanges).title, "No Changes");
    conflicted.setInputs(DocumentTarget::workingTree(f.root(), "f.txt", std::nullopt, false), f.host,
                         f.changes({}, "after"));
    ASSERT_TRUE(Testing::eventually([&] { return !conflicted.isLoading(); }));
    ASSERT_TRUE(conflicted.loaded().has_value());
    EXPECT_EQ(DiffContent::of(conflicted.loaded(), DocumentTarget::Kind::workingTree).title, "Can't Read the Changes");
}

TEST(DiffBadInput, AMegabyteLineIsShownWhole) {
    BadInputFixture f;
    f.repositories.repository("r", {{"wide.txt", "short\n"}});
    // 1 << 20 is 1,048,576 characters, followed by a line feed that ends the line.
    const QByteArray wide = QByteArray(1 << 20, 'w') + '\n';
    f.repositories.write("r/wide.txt", wide);
    DocumentsModel documents;
    const OpenDocument document{QUuid::createUuid(), QUuid::createUuid(),
                                DocumentTarget::workingTree(f.root(), "wide.txt", std::nullopt, false), false};
    DiffDocumentView view(document, f.host, darkCodeTheme(), std::nullopt, documents, {});
    view.resize(700, 300);
    view.show();
    ASSERT_TRUE(Testing::eventually([&] { return view.loader().loaded().has_value() && !view.loader().isLoading(); }));
    ASSERT_EQ(view.content().kind, DiffContent::Kind::diff);
    const auto& rows = view.rendering().presentation().lines;
    // The diff also holds the removed "short" line, so the row is picked by its kind and not by
    // its position.
    const auto added = std::find_if(rows.begin(), rows.end(),
                                    [](const auto& row) { return row.kind == DiffPresentation::Kind::added; });
    ASSERT_NE(added, rows.end());
    // The size equals the count of w characters exactly: nothing is cut off and the line feed is
    // not part of the row's text.
    EXPECT_EQ(added->text.size(), 1 << 20);
}

TEST(DiffBadInput, CardsAndCardKeysThatPointNowhereAreIgnored) {
    // There is one source, so 0 is the only valid file index, and its diff is a hunk header with
    // three lines below it. Each card in the table misses either the file or the line.
    const std::vector<DiffPresentation::Source> sources{{std::nullopt, patternDiff("h c + c")}};
    const struct {
        const char* name;
        DiffPresentation::Card card;
    } cases[] = {
        {"a file that is not there", {5, 2, "n1"}}, {"a negative file", {-1, 2, "n1"}},
        {"a line past the end", {0, 999, "n1"}},    {"line zero", {0, 0, "n1"}},
        {"a negative line", {0, -4, "n1"}},
    };
    // The rows without any card are the baseline. A card that finds no place must leave them
    // equal, without an extra row.
    const DiffPresentation plain(sources, {}, {});
    for (const auto& c : cases) {
        const DiffPresentation presentation(sources, {}, {c.card});
        EXPECT_EQ(presentation.lines, plain.lines) << c.name;
    }

    BadInputFixture f;
    f.repositories.repository("r", {{"a.txt", "a\n"}});
    DocumentsModel documents;
    const OpenDocument document{QUuid::createUuid(), QUuid::createUuid(),
                                DocumentTarget::workingTree(f.root(), "a.txt", std::nullopt, false), false};
    DiffDocumentView view(document, f.host, darkCodeTheme(), std::nullopt, documents, {});
    // The keys are an empty one, a text that is no id, a bare prefix, and a well-formed id that
    // belongs to no note.
    for (const QString& key : {QString(), QStringLiteral("no-such-note"), QStringLiteral("spacer:"),
                               QStringLiteral("{00000000-0000-0000-0000-000000000000}")}) {
        // The caller owns the returned widget. An unknown key still yields a slot, with the kind
        // "empty", and not a null pointer.
        std::unique_ptr<QWidget> card(view.noteCard(key));
        auto* slot = qobject_cast<DiffCardSlot*>(card.get());
        ASSERT_TRUE(slot) << key.toStdString();
        EXPECT_EQ(slot->contentKind(), "empty") << key.toStdString();
        std::unique_ptr<QWidget> spacer(view.spacerCard(key));
        EXPECT_TRUE(spacer) << key.toStdString();
    }
}

}  // namespace

TEST(DiffBadInput, AFileTooLargeToReadIsSaidToBeSoWithTheListsCounts) {
    BadInputFixture f;
    f.repositories.repository("r", {{"keep.txt", "x\n"}});
    // Each round adds 15 bytes, so the text ends at most 15 bytes above the limit, just enough to
    // be refused.
    QByteArray text;
    while (text.size() <= DiffLoader::newFileReadLimit) text += "a line of text\n";
    f.repositories.write("r/big.txt", text);
    // The zero bytes mark the file as binary. It is over the limit as well, and the binary state
    // has to win over the one for size.
    f.repositories.write("r/big.bin", QByteArray(DiffLoader::newFileReadLimit + 10, '\0'));
    GitChanges changes = f.changes();
    const qint64 lines = text.count('\n');
    // The list is written by hand so that the line count is known. The description of big.txt
    // takes its numbers from this entry, and big.bin has none to give.
    changes.changes = {
        {GitFileChange::Area::untracked, GitFileChange::Kind::untracked, "big.txt", std::nullopt, DiffStat{lines, 0}},
        {GitFileChange::Area::untracked, GitFileChange::Kind::untracked, "big.bin", std::nullopt, std::nullopt}};
    const struct {
        const char* path;
        QString title;
        std::optional<QString> description;
    } cases[] = {
        {"big.txt", "File Too Large",
         QStringLiteral("This file's changes (+%1 −0) are too large to show here.").arg(lines)},
        {"big.bin", "Binary File Changed", std::nullopt},
    };
    for (const auto& c : cases) {
        // Both files are untracked, so the target passes true where the tracked files in the other
        // tests pass false.
        f.loader.setInputs(DocumentTarget::workingTree(f.root(), c.path, std::nullopt, true), f.host, changes);
        ASSERT_TRUE(f.settled()) << c.path;
        const DiffContent content = DiffContent::of(f.loader.loaded(), DocumentTarget::Kind::workingTree);
        EXPECT_EQ(content.title, c.title) << c.path;
        EXPECT_EQ(content.description, c.description) << c.path;
    }
}
