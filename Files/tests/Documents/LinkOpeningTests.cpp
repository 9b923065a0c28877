/*
 * Drives DocumentsModel::openLink with clicked paths and addresses and checks what comes of each:
 * a document, a folder request, a question, a confirmation or a beep. Clicks builds a small tree
 * on disk and hands the model callbacks that record into its own fields, and its click waits for
 * the link to be dealt with, so the tests read the outcome straight afterwards. Path arithmetic on
 * LinkContext is tested apart, without a host.
 */
#include "Files/Documents/DocumentsModel.h"

#include "Files/LocalWorkspaceHost.h"
#include "TestSupport/Patience.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A project folder on this computer with a home beside it, and what clicking in it did.
struct Clicks {
    // Declared first because root and home are computed from it; the fields the callbacks write to
    // likewise stand before the model, so they outlive it.
    QTemporaryDir folder;
    QString root = folder.filePath("p");
    QString home = folder.filePath("home");
    int beeps = 0;
    QList<QUrl> confirmed;
    // The files outside the project that were asked about, and whether the answer is to open them.
    QStringList asked;
    bool agrees = true;
    // The callbacks capture this, so a Clicks has to stay where it was built and not be copied or
    // moved.
    DocumentsModel model{{[this](const QUrl& url) { confirmed << url; }, [this] { ++beeps; },
                          [this](const QString& path, std::function<void()> open) {
                              // Noted whatever the answer; a refusal is simply never calling open.
                              asked << path;
                              if (agrees) open();
                          }}};
    QUuid workspace = QUuid::createUuid();

    Clicks() {
        for (const char* file :
             {"p/README.md", "p/src/app.c", "p/src/README.md", "p/src/Main.c", "home/notes.md", "outside/x.log"})
            touch(folder.filePath(file));
    }
    LinkContext context(QStringList directories, bool withHome = true) {
        return {std::nullopt,           std::make_shared<LocalWorkspaceHost>(),       workspace, root,
                std::move(directories), withHome ? std::optional(home) : std::nullopt};
    }
    void click(const QString& path, QStringList directories = {}, std::optional<TextLocation> at = std::nullopt,
               bool withHome = true) {
        Testing::resultOf(model.openLink(TextLink::file(path, at), context(std::move(directories), withHome)));
    }
};

}  // namespace

TEST(LinkOpening, PathsResolveInTheClickedPlaceFirst) {
    const struct {
        const char* path;
        QStringList directories;
        const char* root;  // of the opened document, relative to the temporary folder
        const char* relative;
    } cases[] = {
        {"README.md", {"p/src"}, "p", "src/README.md"}, {"README.md", {}, "p", "README.md"},
        {"../README.md", {"p/src"}, "p", "README.md"},  {"p/src/app.c", {}, "p", "src/app.c"},
        {"outside/x.log", {}, "outside", "x.log"},      {"./src//app.c", {"p"}, "p", "src/app.c"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so one document and no beeps can be expected exactly.
        Clicks clicks;
        QStringList folders;
        for (const QString& folder : c.directories) folders << clicks.folder.filePath(folder);
        // The temporary folder's name is known only at run time, so these two prefixes mark paths
        // to make absolute; the others are clicked as written. With p/src as the directory,
        // ../README.md leads to p/README.md, and without a directory README.md is found in the
        // project root.
        const QString written = QString(c.path).startsWith("p/") || QString(c.path).startsWith("outside/")
                                    ? clicks.folder.filePath(c.path)
                                    : QString(c.path);
        clicks.click(written, folders);
        ASSERT_EQ(clicks.model.documents().size(), 1) << c.path;
        const OpenDocument opened = clicks.model.documents().first();
        EXPECT_EQ(opened.target.root, clicks.folder.filePath(c.root)) << c.path;
        EXPECT_EQ(opened.target.path, c.relative) << c.path;
        EXPECT_FALSE(opened.isPreview);
        EXPECT_EQ(clicks.model.selectionRequest()->document, opened) << "the opened document comes to the front";
        EXPECT_EQ(clicks.beeps, 0);
        // Only outside/x.log lies beyond the project root, so it alone is asked about; its
        // document takes the file's own folder as root.
        EXPECT_EQ(clicks.asked,
                  opened.target.root == clicks.root ? QStringList() : QStringList{opened.target.absolutePath()})
            << c.path;
    }
}

TEST(LinkOpening, AFileOutsideTheProjectOpensOnlyOnceItsRealPlaceIsAgreedTo) {
    Clicks clicks;
    clicks.agrees = false;
    const QString outside = clicks.folder.filePath("outside/x.log");
    clicks.click(outside);
    // Climbs from the project root to the same file, so the question names the same absolute path
    // as the click before.
    clicks.click("../outside/x.log", {clicks.root});
    EXPECT_EQ(clicks.asked, (QStringList{outside, outside}));
    EXPECT_TRUE(clicks.model.documents().isEmpty());
    clicks.click(clicks.folder.filePath("p/README.md"));
    EXPECT_EQ(clicks.asked.size(), 2) << "the project's own files open at once";
    EXPECT_EQ(clicks.model.documents().size(), 1);
    // A file of the project that is a link out of it is asked about at its real place.
    ASSERT_TRUE(QFile::link(outside, clicks.folder.filePath("p/escape.log")));
    // The name lies inside the project but the link's target does not; agrees is still false, so
    // the document count stays at one.
    clicks.click("escape.log", {clicks.root});
    EXPECT_EQ(clicks.asked, (QStringList{outside, outside, outside}));
    EXPECT_EQ(clicks.model.documents().size(), 1);
}

TEST(LinkOpening, CandidatesAreNormalisedAndTriedOnce) {
    // The null host shows that candidates are worked out from the text of the paths alone, without
    // looking at a disk.
    const LinkContext context{std::nullopt, nullptr, QUuid(), "/p", {"/p/src", "/p"}, std::nullopt};
    EXPECT_EQ(context.candidates("../README.md"), (QStringList{"/p/README.md", "/README.md"}));
    EXPECT_EQ(context.candidates("a.c"), (QStringList{"/p/src/a.c", "/p/a.c"})) << "the root repeats a folder";
    EXPECT_EQ(context.candidates("~/x"), QStringList{}) << "no home, no candidate";
    // a and b are entered and left again, the third .. stops at the top, and the doubled and
    // trailing slashes vanish, leaving /c/d.
    EXPECT_EQ(LinkContext::normalizedPath("/a/./b/../../../c//d/"), "/c/d");
    EXPECT_EQ(LinkContext::normalizedPath("/.."), "/");
    // The root resolves as a folder without asking any host.
    EXPECT_EQ(Testing::resultOf(context.resolve("/")), (LinkContext::Resolved{"/", true}));
}

TEST(LinkOpening, FoldersHomesMissesLocationsAndAddresses) {
    Clicks clicks;
    clicks.click(clicks.folder.filePath("p/src"));
    clicks.click(clicks.folder.filePath("p/src"));
    ASSERT_TRUE(clicks.model.folderRequest());
    EXPECT_EQ(clicks.model.folderRequest()->path, clicks.folder.filePath("p/src"));
    EXPECT_EQ(clicks.model.folderRequest()->workspace, clicks.workspace);
    EXPECT_TRUE(clicks.model.documents().isEmpty()) << "a folder opens no document";
    const QUuid first = clicks.model.folderRequest()->id;
    clicks.click("~");
    EXPECT_NE(clicks.model.folderRequest()->id, first) << "each click is a request of its own";
    EXPECT_EQ(clicks.model.folderRequest()->path, clicks.home);

    clicks.click("~/notes.md", {}, TextLocation{12, 4, 0});
    ASSERT_EQ(clicks.model.documents().size(), 1);
    const OpenDocument notes = clicks.model.documents().first();
    EXPECT_EQ(notes.target.root, clicks.home);
    EXPECT_EQ(notes.target.path, "notes.md");
    EXPECT_EQ(clicks.model.takePendingReveal(notes.id), (DocumentsModel::PendingReveal{{12, 4, 0}, true}));
    clicks.click(clicks.folder.filePath("p/README.md"));
    EXPECT_FALSE(clicks.model.takePendingReveal(clicks.model.documents().back().id)) << "no location, no reveal";

    const struct {
        const char* path;
        bool withHome;
    } misses[] = {{"~/notes.md", false}, {"~", false}, {"src/main.c", true}, {"nowhere.txt", true}};
    // Raised once per miss, so a silent miss or a double beep fails, as does a beep from the
    // clicks above.
    int beeps = 0;
    for (const auto& miss : misses) {
        clicks.click(miss.path, {}, std::nullopt, miss.withHome);
        EXPECT_EQ(clicks.beeps, ++beeps) << miss.path << " (letter case counts)";
    }
    // Still notes.md and the project's README.md from above; the misses opened nothing.
    EXPECT_EQ(clicks.model.documents().size(), 2);

    Testing::resultOf(clicks.model.openLink(TextLink::external(QUrl("https://example.com")), clicks.context({})));
    EXPECT_EQ(clicks.confirmed, QList<QUrl>{QUrl("https://example.com")});
    EXPECT_EQ(clicks.model.documents().size(), 2);
}
