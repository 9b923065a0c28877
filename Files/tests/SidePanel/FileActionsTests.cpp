/*
 * Checks which files open at once and which wait for an answer. The documents model gets a
 * callback that records the path asked about and keeps the function that would open it, so the
 * test decides when, or whether, the user agrees. A file of the project goes straight into the
 * documents; a link that leads elsewhere arrives there only once its kept function is called.
 * Destroying the window object in between shows that neither a late answer nor a new call opens
 * anything after it.
 */
#include "Files/SidePanel/FileActions.h"

#include "Files/Changes/WindowChanges.h"
#include "Files/Documents/DocumentsModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// No project of these has been read.
class UnreadChanges final : public WindowChanges {
public:
    const QHash<QUuid, GitChanges>& changes() const override { return none_; }
    std::shared_ptr<WorkspaceHost> host(const Project&) const override { return nullptr; }
    ChangesState state(const Project&) const override { return {}; }
    void watch(const QList<Project>&) override {}

private:
    QHash<QUuid, GitChanges> none_;
};

bool write(const QString& path) {
    QFile file(path);
    // Two bytes must be written; the file is closed when it goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write("x\n") == 2;
}

}  // namespace

// A link in the tree may lead out of the project: the panel asks the documents' one question,
// with the file's real place, and opens it only on the user's word.
TEST(FileActions, AFileOutsideTheProjectIsAskedAboutThroughTheDocumentsAndOpensOnlyWhenAgreed) {
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(write(folder.filePath("inside.txt")));
    ASSERT_TRUE(write(elsewhere.filePath("secret.txt")));
    // The question names the resolved path, and the temporary folder may itself be reached through
    // a link, so the expected path is resolved too.
    const QString secret = QFileInfo(elsewhere.filePath("secret.txt")).canonicalFilePath();
    ASSERT_TRUE(QFile::link(secret, folder.filePath("link.txt")));
    QStringList asked;
    std::vector<std::function<void()>> answers;
    DocumentsModel documents{{{}, {}, [&](const QString& path, std::function<void()> open) {
                                  asked << path;
                                  answers.push_back(std::move(open));
                              }}};
    UnreadChanges changes;
    // On the heap, so that the test can destroy it while the actions live on.
    auto window = std::make_unique<QObject>();
    Project root;
    root.id = QUuid::createUuid();
    root.path = folder.path();
    const QUuid workspace = QUuid::createUuid();
    QStringList shown;
    const FileActions actions = FileActions::make(*window, documents, changes, {workspace, root, folder.path()},
                                                  [&](const OpenDocument& opened) { shown << opened.target.path; }, {});
    // Reads the documents anew at each call and marks previews, so one comparison covers order,
    // path and state.
    const auto opened = [&] {
        QStringList paths;
        for (const OpenDocument& document : documents.documents(workspace))
            paths << document.target.path + (document.isPreview ? " (preview)" : "");
        return paths;
    };
    const FileNode link{"link.txt", "link.txt", false};

    actions.open(FileNode{"inside.txt", "inside.txt", false});
    EXPECT_TRUE(asked.isEmpty()) << "the project's own file opens at once";
    EXPECT_EQ(opened(), QStringList{"inside.txt"});
    actions.preview(link);
    actions.openMatch(link, TextLocation{1, 0, 0});
    EXPECT_EQ(asked, (QStringList{secret, secret})) << "its real place";
    EXPECT_EQ(opened(), QStringList{"inside.txt"}) << "nothing before the answer";
    // Stops here on a wrong count, since the answers are indexed below.
    ASSERT_EQ(answers.size(), 2u);
    // Agrees to the preview only; the answer for the match is kept until the window has gone.
    answers[0]();
    EXPECT_EQ(opened(), (QStringList{"inside.txt", "link.txt (preview)"}));
    EXPECT_EQ(shown, (QStringList{"inside.txt", "link.txt"})) << "each one brought forward";

    window.reset();
    answers[1]();
    actions.preview(FileNode{"inside.txt", "inside.txt", false});
    EXPECT_EQ(opened(), (QStringList{"inside.txt", "link.txt (preview)"})) << "the window has gone";
    EXPECT_EQ(asked.size(), 2);
}
