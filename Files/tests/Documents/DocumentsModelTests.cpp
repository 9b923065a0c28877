/*
 * Takes DocumentsModel through the life of open documents: preview, pin, select, reveal, rename,
 * save and close. Most tests call the model alone and read its documents back. The saving test
 * adds real editor sessions and the local host: an edit in a text view reaches setUnsaved through
 * onDirtyChange, and saveAll leads back through the sessions to the disk. Document ids tie unsaved
 * marks, pending reveals and editors to their document.
 */
#include "Files/Documents/DocumentsModel.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorSession.h"
#include "Files/LocalWorkspaceHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QUuid workspace = QUuid::createUuid();
const QUuid other = QUuid::createUuid();

DocumentTarget file(const QString& path, const QString& root = "/p", std::optional<QUuid> machine = std::nullopt) {
    return DocumentTarget::file(root, path, machine);
}

// Keeps the model's order, so comparing the result checks the order of the documents as well as
// their paths and preview state.
QStringList paths(const DocumentsModel& model) {
    QStringList shown;
    for (const OpenDocument& document : model.documents())
        shown << document.target.path + (document.isPreview ? "*" : "");
    return shown;
}

}  // namespace

// A case is a script of steps replayed on an empty model. Steps name documents by path because ids
// exist only once the steps run.
TEST(DocumentsModel, APreviewTakesThePlaceOfTheWorkspacesPreviewUntilPinned) {
    using Step = std::function<void(DocumentsModel&)>;
    const auto preview = [](const char* path, QUuid in = workspace) {
        return Step([=](DocumentsModel& model) { model.preview(file(path), in); });
    };
    const auto open = [](const char* path) {
        return Step([=](DocumentsModel& model) { model.open(file(path), workspace); });
    };
    // Looks the id up when the step runs and marks the document unsaved. That alone must pin a
    // preview, or the next preview would take its place and the edit would be lost from view.
    const auto edit = [](const char* path) {
        return Step([=](DocumentsModel& model) {
            for (const OpenDocument& document : model.documents())
                if (document.target.path == path) model.setUnsaved(true, document.id);
        });
    };
    // Traced for the third case: previewing a gives "a*", opening b reuses that tab and pins it as
    // "b", and previewing c finds no preview left to replace, so it adds "c*".
    const struct {
        const char* name;
        QList<Step> steps;
        QStringList documents;  // "*" marks a preview
    } cases[] = {
        {"a second preview retargets the first", {preview("a"), preview("b")}, {"b*"}},
        {"opening turns the preview into the pinned document", {preview("a"), open("b")}, {"b"}},
        {"a preview after that adds a tab", {preview("a"), open("b"), preview("c")}, {"b", "c*"}},
        {"previewing a pinned target changes nothing", {open("a"), preview("a")}, {"a"}},
        {"opening the preview's target pins it", {preview("a"), open("a")}, {"a"}},
        {"each workspace has its own preview", {preview("a"), preview("a", other)}, {"a*", "a*"}},
        {"an edited preview is pinned and kept", {preview("a"), edit("a"), preview("b")}, {"a", "b*"}},
    };
    for (const auto& c : cases) {
        DocumentsModel model;
        for (const Step& step : c.steps) step(model);
        EXPECT_EQ(paths(model), c.documents) << c.name;
    }
    // Paths cannot tell a reused document from a new one, so the id is checked here: it survives
    // both the change of target and the pinning.
    DocumentsModel model;
    const OpenDocument first = model.preview(file("a"), workspace);
    EXPECT_EQ(model.preview(file("b"), workspace).id, first.id) << "a retargeted preview keeps its id";
    EXPECT_EQ(model.open(file("b"), workspace).id, first.id);
}

TEST(DocumentsModel, ClosingLeavesNoTraceAndKeepsUnsavedDocumentsOfVanishedWorkspaces) {
    DocumentsModel model;
    const OpenDocument a = model.open(file("a"), workspace);
    const OpenDocument b = model.open(file("b"), workspace);
    const OpenDocument c = model.open(file("c"), other);
    const OpenDocument d = model.open(file("d"), workspace);
    model.select(b);
    // Taken before the close, so that a selection request caused by closing would show up as a
    // difference.
    const auto selection = model.selectionRequest();
    // Gives the document a pending reveal and an unsaved mark, so that closing it has something to
    // clear in both places.
    model.reveal({3, 0, 0}, a.id, true);
    model.setUnsaved(true, a.id);
    model.close(a.id);
    EXPECT_FALSE(model.unsaved().contains(a.id));
    EXPECT_FALSE(model.takePendingReveal(a.id));
    EXPECT_EQ(model.selectionRequest(), selection) << "closing selects nothing";
    model.setUnsaved(true, b.id);
    model.setUnsaved(true, d.id);
    EXPECT_EQ(model.unsavedDocuments(), (QList<OpenDocument>{b, d}));
    // With an empty argument no workspace counts as still there. The clean document c goes, while
    // b and d hold unsaved edits and therefore stay and are returned.
    EXPECT_EQ(model.closeDocuments({}), (QList<OpenDocument>{b, d}));
    EXPECT_EQ(paths(model), (QStringList{"b", "d"})) << c.target.path.toStdString() << " closed";
}

TEST(DocumentsModel, FileDocumentsFollowARenameOfTheirFileOrFolder) {
    const QUuid machine = QUuid::createUuid();
    const struct {
        DocumentTarget target;
        // The path before the move, then an arrow and the path after it. A text without an arrow
        // means the document must keep its path.
        const char* after;
    } cases[] = {
        {file("src/a.c"), "src/a.c→lib/a.c"},
        {file("src"), "src→lib"},
        {file("srcx/a.c"), "srcx/a.c"},
        {DocumentTarget::workingTree("/p", "src/a.c", std::nullopt, false), "src/a.c"},
        {file("src/a.c", "/q"), "src/a.c"},
        {file("src/a.c", "/p", machine), "src/a.c"},
        {file("src/deep/b.c"), "src/deep/b.c→lib/deep/b.c"},
    };
    for (const auto& c : cases) {
        DocumentsModel model;
        model.open(c.target, workspace);
        // Renames folder src to lib under /p on this computer, which is what the missing machine
        // id stands for. A file on another machine or under another root stays, and so does
        // "srcx/a.c", which shares letters with "src" but is not inside it.
        model.moveDocuments(std::nullopt, "/p", "src", "lib");
        const QString after = model.documents().first().target.path;
        // Section -1 is the part after the last arrow, or the whole text if there is none:
        // "src→lib" gives "lib", and "srcx/a.c" gives itself.
        const QString expected = QString(c.after).section(u'→', -1);
        EXPECT_EQ(after, expected) << c.after;
    }
}

TEST(DocumentsModel, RevealsWaitForTheEditorAndSavesWithoutOneHaveNothingToDo) {
    DocumentsModel model;
    const OpenDocument log = model.open(DocumentTarget::log("/p", "", false), workspace);
    model.reveal({1, 2, 0}, log.id, false);
    // Replaces the reveal before it: only the latest one waits. Taking it also removes it, so a
    // second take finds nothing.
    model.reveal({5, 0, 3}, log.id, true);
    EXPECT_EQ(model.takePendingReveal(log.id), (DocumentsModel::PendingReveal{{5, 0, 3}, true}));
    EXPECT_FALSE(model.takePendingReveal(log.id));
    // A save with no editor succeeds without attempting anything, so it must leave an earlier
    // error standing.
    model.setSaveError(QStringLiteral("earlier"));
    EXPECT_TRUE(model.save(log.id).result());
    EXPECT_EQ(model.saveError(), "earlier");
    EXPECT_TRUE(model.saveAll().result());
}

TEST(DocumentsModel, SavingGoesThroughTheEditorsAndAFailureNamesItsFile) {
    QTemporaryDir folder;
    // An ordinary file where the path of b.txt needs a folder. Saving notadir/b.txt must then
    // fail, whatever the user's permissions are.
    QFile blocker(folder.filePath("notadir"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto host = std::make_shared<LocalWorkspaceHost>();
    DocumentsModel model;
    QList<OpenDocument> opened;
    for (const char* path : {"a.txt", "notadir/b.txt", "c.txt"}) {
        // Opened as a preview on purpose. The edit below pins it, so the next round adds a
        // document; without the pinning, the three rounds would share one.
        const OpenDocument document = model.preview(DocumentTarget::file(folder.path(), path), workspace);
        auto session = std::make_shared<EditorSession>(document.id, document.target, host, "text", TextEncoding::utf8,
                                                       CodeTheme());
        // Connected before the text is inserted, since that insertion is the change it has to
        // report. The id is captured by value because the loop's document ends with its round.
        QObject::connect(session.get(), &EditorSession::onDirtyChange,
                         [&model, id = document.id](bool isDirty) { model.setUnsaved(isDirty, id); });
        model.setEditor(document.id, session);
        session->textView().insertPlainText("more ");
        // Read back from the model, because the edit has changed the document's preview state
        // since it was returned.
        opened << model.documents().back();
    }
    EXPECT_EQ(model.unsaved().size(), 3);
    EXPECT_FALSE(model.documents().first().isPreview) << "an edited preview is pinned";
    const QFuture<bool> all = model.saveAll();
    // Calling result() straight away would block this thread, and nothing delivered through its
    // event loop could arrive. The deadline bounds the wait at one minute.
    QDeadlineTimer deadline(60000);
    while (!all.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(all.result());
    EXPECT_EQ(model.saveError(), QString::fromUtf8("Couldn't save “b.txt”. Not a directory."))
        << "with the system's reason";
    // The failing file is the second of three, so c.txt being saved shows that one failure does
    // not stop the rest.
    EXPECT_EQ(model.unsaved(), QSet<QUuid>{opened[1].id}) << "the others were saved";
    QFile saved(folder.filePath("c.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "more text");
    model.close(opened[0].id);
    EXPECT_EQ(model.editor(opened[0].id), nullptr) << "a closed document leaves no session";
}
