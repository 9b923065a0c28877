/*
 * Feeds targets and changes to a DiffDocumentLoader and checks how many git runs it makes, which
 * results it keeps and how the document presents them. setInputs starts a load that ends later, so
 * tests wait before reading loaded(), and a host that can hold its answers makes overlapping loads
 * repeatable. A load passes from the target through git's diff to titled sources, which
 * DiffContent::of turns into rows or an empty state. The pure steps, section titles and content,
 * are tested as tables without running git.
 */
#include "Files/Diff/DiffDocumentLoader.h"
#include "Files/tests/Diff/DiffDocumentTesting.h"
#include "Files/tests/Diff/DiffTesting.h"
#include "Files/LocalWorkspaceHost.h"
#include "Platform/Process/ProcessRunner.h"
#include "TestSupport/Patience.h"

#include <QTemporaryDir>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Kind = DocumentTarget::Kind;

TEST(DiffDocumentLoader, TenChangesDuringALoadCostOneMoreLoadWithTheTenth) {
    LoaderFixture f;
    f.repositories.repository("r", {{"a.txt", "one\n"}, {"sub/b.txt", "two\n"}});
    f.repositories.write("r/a.txt", "one changed\n");
    f.repositories.write("r/sub/b.txt", "two changed\n");
    // Holding has to start before the first setInputs, otherwise that load could finish before the
    // ten changes arrive.
    f.host->hold();
    f.loader.setInputs(DocumentTarget::allChanges(f.root(), {}), f.host, f.changes());
    ASSERT_EQ(f.host->diffRuns().size(), 1u);
    for (int n = 1; n <= 10; ++n)
        f.loader.setInputs(DocumentTarget::allChanges(f.root(), {}), f.host,
                           f.changes(n == 10 ? QStringLiteral("sub") : QString(), QStringLiteral("b%1").arg(n)));
    EXPECT_EQ(f.host->diffRuns().size(), 1u) << "nothing more while the load runs";
    f.host->release();
    ASSERT_TRUE(f.settled());
    const auto runs = f.host->diffRuns();
    // Two runs in all: the first load and one more for the latest inputs. The nine sets in between
    // never reach git.
    ASSERT_EQ(runs.size(), 2u);
    // With :(literal) git takes the path as it stands, without wildcards, and the dot is the
    // folder the command runs in.
    EXPECT_TRUE(runs.back().contains(":(literal)."))
        << "kept to the project's folder, where it runs: " << runs.back().join(u' ').toStdString();
    // a.txt is changed too, but lies outside "sub", the folder that only the tenth set of inputs
    // names.
    EXPECT_EQ(f.paths(), (QStringList{"sub/b.txt"}));
    EXPECT_EQ(f.loader.loaded()->sources.front().title, "b.txt   +1 −1") << "titled inside the project folder";

    // A commit's diff doesn't follow the working tree.
    const QString head = f.repositories.git("r", {"rev-parse", "HEAD"}).trimmed();
    const CommitReference commit{head, std::nullopt, "first", "Tolva Tests", QDateTime::currentDateTime()};
    f.loader.setInputs(DocumentTarget::commitOf(f.root(), {}, commit), f.host, f.changes());
    ASSERT_TRUE(f.settled());
    // The count so far is the baseline, because the held loads above used the same host.
    const std::size_t loads = f.host->diffRuns().size();
    // The changes differ from the last ones, which would reload a working tree target. A commit is
    // fixed, so no load may even start, and that can be checked at once without waiting.
    f.loader.setInputs(DocumentTarget::commitOf(f.root(), {}, commit), f.host, f.changes({}, "other"));
    EXPECT_FALSE(f.loader.isLoading());
    EXPECT_EQ(f.host->diffRuns().size(), loads);
}

TEST(DiffDocumentLoader, AnIdenticalReloadKeepsTheLoadedValue) {
    LoaderFixture f;
    f.repositories.repository("r", {{"a.txt", numberedText(20)}});
    f.repositories.write("r/a.txt", numberedText(21));
    const DocumentTarget target = DocumentTarget::workingTree(f.root(), "a.txt", std::nullopt, false);
    f.loader.setInputs(target, f.host, f.changes());
    ASSERT_TRUE(f.settled());
    // The id stands for one stored result, so comparing ids tells whether the value was replaced
    // even when its contents look the same.
    const QUuid first = f.loader.loaded()->id;
    // The spy is attached after the first load, so it counts only what the reloads store.
    QSignalSpy stored(&f.loader, &DiffDocumentLoader::loadedChanged);

    f.loader.setInputs(target, f.host, f.changes({}, "moved"));
    ASSERT_TRUE(Testing::eventually([&] { return !f.loader.isLoading(); }));
    // The second run shows that the reload took place. The id therefore stayed because the result
    // was equal, not because the load was skipped.
    EXPECT_EQ(f.host->diffRuns().size(), 2u);
    EXPECT_EQ(f.loader.loaded()->id, first);
    EXPECT_EQ(stored.count(), 0);

    // One more line makes the diff differ, so this reload must replace the value and signal once.
    f.repositories.write("r/a.txt", numberedText(22));
    f.loader.setInputs(target, f.host, f.changes({}, "again"));
    ASSERT_TRUE(Testing::eventually([&] { return !f.loader.isLoading(); }));
    EXPECT_NE(f.loader.loaded()->id, first);
    EXPECT_EQ(stored.count(), 1);
}

TEST(DiffDocumentLoader, AResultForATargetNoLongerShownIsDropped) {
    LoaderFixture f;
    f.repositories.repository("r", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
    f.repositories.write("r/a.txt", "a changed\n");
    f.repositories.write("r/b.txt", "b changed\n");
    QStringList stored;
    QObject::connect(&f.loader, &DiffDocumentLoader::loadedChanged, [&] {
        // The signal may also come when the value is cleared for a new target, and paths() needs a
        // loaded value.
        if (f.loader.loaded()) stored << f.paths();
    });
    f.host->hold();
    f.loader.setInputs(DocumentTarget::workingTree(f.root(), "a.txt", std::nullopt, false), f.host, f.changes());
    // A change of the project starts a reload of a.txt that is still running when the tab
    // follows another file.
    f.loader.setInputs(DocumentTarget::workingTree(f.root(), "a.txt", std::nullopt, false), f.host, f.changes({}, "x"));
    // The target changes while results for a.txt are still held back, so they arrive only after
    // nobody wants them.
    f.loader.setInputs(DocumentTarget::workingTree(f.root(), "b.txt", std::nullopt, false), f.host, f.changes({}, "x"));
    EXPECT_FALSE(f.loader.loaded().has_value()) << "a new target shows the progress indicator";
    f.host->release();
    ASSERT_TRUE(f.settled());
    // The list holds every stored result, so a.txt would show up here even if b.txt had replaced
    // it a moment later.
    EXPECT_EQ(stored, QStringList{"b.txt"});
}

TEST(DiffDocumentLoader, AllChangesKeepTenThousandLinesAndCountTheRest) {
    LoaderFixture f;
    f.repositories.repository("r", {{"keep.txt", "x\n"}});
    // New files staged: one hunk line and 999 added lines, 1000 diff lines each.
    for (int n = 1; n <= 12; ++n)
        f.repositories.write(QStringLiteral("r/f%1.txt").arg(n, 2, 10, QChar(u'0')), numberedText(999));
    f.repositories.git("r", {"add", "-A"});
    f.loader.setInputs(DocumentTarget::allChanges(f.root(), {}), f.host, f.changes());
    ASSERT_TRUE(f.settled());
    const auto& sources = f.loader.loaded()->sources;
    // Twelve files of 1000 diff lines make 12,000. The first ten fill the 10,000 exactly, and the
    // eleventh source is a note that stands for the two files left over.
    ASSERT_EQ(sources.size(), 11u);
    EXPECT_EQ(sources[0].title, "f01.txt   +999 −0");
    // The numbers in the names are padded to two digits, so sorting by name keeps f10 in tenth
    // place and not right after f01.
    EXPECT_EQ(sources[9].diff.path(), "f10.txt");
    EXPECT_EQ(sources[10].title, "2 more files aren't shown here. Open them from the Changes list.");
    EXPECT_TRUE(sources[10].diff.lines.empty());
    // Highlights are matched to sources by index, so the note without lines needs an entry as
    // well.
    EXPECT_EQ(f.loader.loaded()->highlights.size(), sources.size());

    LoaderFixture cut;
    cut.repositories.repository("r", {{"keep.txt", "x\n"}});
    // One file is cut at 2000 diff lines, hunk line included. With 2400 added lines that leaves
    // the hunk line and 1999 of them, and the title says so.
    cut.repositories.write("r/a-big.txt", numberedText(2400));
    // The hunk line and 1999 added lines are exactly 2000, so this file is complete and its title
    // carries no remark.
    cut.repositories.write("r/b-exact.txt", numberedText(1999));
    cut.repositories.write("r/c-small.txt", numberedText(3));
    cut.repositories.git("r", {"add", "-A"});
    cut.loader.setInputs(DocumentTarget::allChanges(cut.root(), {}), cut.host, cut.changes());
    ASSERT_TRUE(cut.settled());
    QStringList titles;
    // A source without a title becomes "-", which makes it visible in the comparison.
    for (const auto& source : cut.loader.loaded()->sources) titles << source.title.value_or("-");
    EXPECT_EQ(titles, (QStringList{"a-big.txt   +1999 −0   (first 2000 lines)", "b-exact.txt   +1999 −0",
                                   "c-small.txt   +3 −0"}));

    // Without changes read yet there is nothing to show, and no git run.
    LoaderFixture unread;
    unread.repositories.repository("r", {{"keep.txt", "x\n"}});
    unread.loader.setInputs(DocumentTarget::allChanges(unread.root(), {}), unread.host, std::nullopt);
    ASSERT_TRUE(unread.settled());
    EXPECT_TRUE(unread.loader.loaded()->sources.empty());
    EXPECT_TRUE(unread.host->diffRuns().empty());
}

TEST(DiffDocumentLoader, SectionTitlesNameTheFileInsideTheFolder) {
    FileDiff renamed = pathDiff("app/old name.txt", "app/new name.txt");
    // The pattern is a hunk line, two removed lines and one added, hence "+1 −2" in the titles.
    renamed.lines = patternDiff("h - - +").lines;
    // The prefix is removed only as a whole folder: "app" shortens "app/i.png" to "i.png" but
    // leaves "apple/x.txt" alone. A side given as nullopt doesn't exist, so the title uses the
    // other side's path.
    const struct {
        const char* name;
        FileDiff diff;
        QString prefix;
        QString title;
    } cases[] = {
        {"a rename in the folder", renamed, "app", "old name.txt → new name.txt   +1 −2"},
        {"a rename at the top", renamed, "", "app/old name.txt → app/new name.txt   +1 −2"},
        {"a binary file", pathDiff("app/i.png", "app/i.png", true), "app", "i.png   binary"},
        {"a deleted file", pathDiff("app/gone.txt", std::nullopt), "app", "gone.txt   +0 −0"},
        {"a path outside the folder", pathDiff(std::nullopt, "other/x.txt"), "app", "other/x.txt   +0 −0"},
        {"a folder name that only begins the same", pathDiff(std::nullopt, "apple/x.txt"), "app",
         "apple/x.txt   +0 −0"},
    };
    for (const auto& c : cases) EXPECT_EQ(diffSectionTitle(c.diff, c.prefix), c.title) << c.name;
}

TEST(DiffDocumentLoader, WhatTheDocumentShowsForWhatItLoaded) {
    using Content = DiffContent::Kind;
    // Builds a finished load without git. Highlights stay empty, since the content depends only on
    // the sources, the failure flag and the kind of target.
    const auto loaded = [](std::vector<DiffPresentation::Source> sources, bool failed = false) {
        return std::optional(LoadedDiff{std::move(sources), {}, failed, QUuid::createUuid()});
    };
    const FileDiff renamed = pathDiff("a.txt", "b.txt");
    // Both this diff and the renamed one have no lines. Only the paths tell them apart: different
    // paths mean a rename, equal ones mean no changes.
    const FileDiff same = pathDiff("a.txt", "a.txt");
    const FileDiff binary = pathDiff(std::nullopt, "i.png", true);
    const FileDiff lines = patternDiff("h +");
    // The same sources can read differently by target: a commit gets its own wording, and the icon
    // of a lone binary file follows the kind. A binary file next to one with lines is shown as a
    // diff, not as an empty state.
    const struct {
        const char* name;
        std::optional<LoadedDiff> loaded;
        Kind target;
        DiffContent content;
    } cases[] = {
        {"loading", std::nullopt, Kind::workingTree, {Content::progress, "", "", std::nullopt, false}},
        {"failed",
         loaded({}, true),
         Kind::commit,
         {Content::emptyState, "exclamationmark.triangle", "Can't Read the Changes", std::nullopt, false}},
        {"renamed",
         loaded({{std::nullopt, renamed}}),
         Kind::workingTree,
         {Content::emptyState, "arrow.right.doc.on.clipboard", "Renamed Without Changes", "a.txt\n→ b.txt", false}},
        {"renamed in a commit",
         loaded({{std::nullopt, renamed}}),
         Kind::commitFile,
         {Content::emptyState, "arrow.right.doc.on.clipboard", "Renamed Without Changes", "a.txt\n→ b.txt", true}},
        {"nothing uncommitted",
         loaded({{std::nullopt, same}}),
         Kind::workingTree,
         {Content::emptyState, "checkmark.circle", "No Changes", "There's nothing uncommitted here.", false}},
        {"a commit without changes here",
         loaded({{std::nullopt, same}}),
         Kind::commit,
         {Content::emptyState, "checkmark.circle", "No Changes", "This commit doesn't change anything here.", true}},
        {"no sources",
         loaded({}),
         Kind::allChanges,
         {Content::emptyState, "checkmark.circle", "No Changes", "There's nothing uncommitted here.", false}},
        {"binary working tree",
         loaded({{std::nullopt, binary}}),
         Kind::workingTree,
         {Content::emptyState, "plusminus", "Binary File Changed", std::nullopt, false}},
        {"binary of a commit",
         loaded({{std::nullopt, binary}}),
         Kind::commitFile,
         {Content::emptyState, "clock.arrow.circlepath", "Binary File Changed", std::nullopt, false}},
        {"binary of all changes",
         loaded({{"i.png", binary}}),
         Kind::allChanges,
         {Content::emptyState, "list.bullet.rectangle", "Binary File Changed", std::nullopt, false}},
        {"two files, one binary",
         loaded({{"i.png", binary}, {"a", lines}}),
         Kind::allChanges,
         {Content::diff, "", "", std::nullopt, false}},
        {"lines", loaded({{std::nullopt, lines}}), Kind::workingTree, {Content::diff, "", "", std::nullopt, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(DiffContent::of(c.loaded, c.target), c.content) << c.name;
}

// A file's diff whose text passes what the host holds is one too large to show, not a failure.
TEST(DiffDocumentLoader, AFileDiffPastTheHostsLimitIsTooLargeToShow) {
    QTemporaryDir dir;
    const QString git = dir.filePath("git");
    QFile script(git);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\n[ \"$3\" = config ] && exit 0\nhead -c %1 /dev/zero\n")
                     .arg(Platform::ProcessRunner::defaultLimit + 1)
                     .toUtf8());
    // The script must be closed before it runs: closing writes out the buffered text, and Linux
    // refuses to execute a file that is still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    const auto host = std::make_shared<LocalWorkspaceHost>(git);
    // The hash needn't exist, because the script never looks at the revision it is given.
    const CommitReference commit{"abc", std::nullopt, "m", "a", {}};
    for (const DocumentTarget& target : {DocumentTarget::workingTree(dir.path(), "big.txt", std::nullopt, false),
                                         DocumentTarget::commitFile(dir.path(), "big.txt", commit, std::nullopt)}) {
        DiffDocumentLoader loader;
        loader.setInputs(target, host, std::nullopt);
        ASSERT_TRUE(Testing::eventually([&] { return loader.loaded().has_value(); }));
        const DiffContent content = DiffContent::of(loader.loaded(), target.kind);
        EXPECT_EQ(content.title, "File Too Large");
        // No list of changes was passed in, so the description has no line counts to name.
        EXPECT_EQ(content.description, "This file's changes are too large to show here.");
    }
}

TEST(DiffDocumentLoader, WithoutAHostEveryKindFails) {
    for (const DocumentTarget& target :
         {DocumentTarget::workingTree("/r", "a", std::nullopt, false), DocumentTarget::allChanges("/r", {}),
          DocumentTarget::commitOf("/r", {}, CommitReference{"abc", std::nullopt, "m", "a", {}})}) {
        DiffDocumentLoader loader;
        // Without a host no git can run, and the paths needn't exist. The load must still end with
        // a failed value, or the document would show progress forever.
        loader.setInputs(target, nullptr, std::nullopt);
        ASSERT_TRUE(Testing::eventually([&] { return loader.loaded().has_value(); }));
        EXPECT_TRUE(loader.loaded()->failed);
    }
}

}  // namespace
