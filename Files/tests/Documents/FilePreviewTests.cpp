/*
 * Checks how a file preview, the documents model and the editor sessions share one open file,
 * using real files in a temporary folder. Each test writes a file, opens it as a document and
 * builds a preview or document view on it, which loads in the background and leaves an editor
 * session with the model, found by document id. Checks on loaded content therefore poll with
 * Testing::eventually, and only then edit, change the theme or delete the file.
 */
#include "Files/Documents/DocumentView.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/Documents/FilePreview.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorSession.h"
#include "Files/Editor/EditorView.h"
#include "Files/Editor/MarkdownPreview.h"
#include "Files/LocalWorkspaceHost.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/Theme/TerminalTheme.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file of the folder opened as a pinned document of a workspace of its own.
OpenDocument opened(DocumentsModel& documents, const QTemporaryDir& folder, const char* name, const QByteArray& bytes) {
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes may sit in QFile's buffer until the object is destroyed on return, so a preview is
    // built only after this helper has finished.
    file.write(bytes);
    return documents.open(DocumentTarget::file(folder.path(), name), QUuid::createUuid());
}

}  // namespace

TEST(FilePreview, ATextFilesSessionIsMadeOnceAndKeptByTheDocuments) {
    QTemporaryDir folder;
    DocumentsModel documents;
    const OpenDocument notes = opened(documents, folder, "notes.txt", "one\ntwo\nthree\n");
    // Asked for before any editor exists, so the model has to hold the location until the session
    // is made; the check further down finds nothing left to take.
    documents.reveal({2, 1, 0}, notes.id, true);
    const auto host = std::make_shared<LocalWorkspaceHost>();
    EditorSession* made = nullptr;
    {
        // Its scope ends before the second preview is built, which proves that the session belongs
        // to the model and outlives the widget showing it.
        FilePreview preview(notes, host, documents, CodeTheme());
        ASSERT_TRUE(Testing::eventually([&] { return (made = documents.editor(notes.id)) != nullptr; }));
        EXPECT_EQ(made->savedText(), "one\ntwo\nthree\n");
        EXPECT_FALSE(documents.takePendingReveal(notes.id)) << "the waiting reveal went to the new session";
        made->textView().insertPlainText("zero\n");
        EXPECT_TRUE(documents.unsaved().contains(notes.id)) << "the session tells the documents";
    }
    FilePreview again(notes, host, documents, CodeTheme());
    // The file has not been loaded yet at this point, so the editor found next can only come from
    // the kept session.
    EXPECT_EQ(again.loader().content().kind, FileContent::Kind::loading);
    EXPECT_TRUE(again.findChild<EditorView*>()) << "a document coming back shows its editor at once";
    // Without this wait the checks below would pass before the disk text had arrived, and could
    // not show that the edits survive its arrival.
    EXPECT_TRUE(Testing::eventually([&] { return again.loader().content().kind == FileContent::Kind::text; }));
    EXPECT_EQ(documents.editor(notes.id), made) << "the same session, edits and all";
    EXPECT_TRUE(made->isDirty());
    EXPECT_EQ(made->text(), "zero\none\ntwo\nthree\n") << "the disk text is handed to it, not put over the edits";
}

TEST(FilePreview, AMarkdownFileOpensInItsRenderedPreview) {
    QTemporaryDir folder;
    DocumentsModel documents;
    const OpenDocument readme =
        opened(documents, folder, "README.md", "# Notes\n\nSome *words* and a [link](other.md).\n\n- one\n- two\n");
    FilePreview preview(readme, std::make_shared<LocalWorkspaceHost>(), documents, CodeTheme());
    preview.resize(700, 420);
    preview.show();
    ASSERT_TRUE(Testing::eventually([&] {
        const auto* view = preview.findChild<EditorView*>();
        return view && view->preview() && view->preview()->renderings() > 0;
    }));
    // The asterisks and the link's address are gone from the plain text, which tells the rendering
    // from the Markdown source.
    EXPECT_TRUE(preview.findChild<EditorView*>()->preview()->toPlainText().contains("Some words and a link."));
    if (const QString shots = qEnvironmentVariable("TOLVA_GALLERY_DIR"); !shots.isEmpty())
        preview.grab().save(shots + "/file-preview-markdown.png");
}

// A new theme or font reaches open documents in place: a text file's editor and a Markdown
// file's rendered preview draw again in it.
TEST(FilePreview, OpenEditorsAndPreviewsTakeANewThemeFromTheDocumentView) {
    QTemporaryDir folder;
    DocumentsModel documents;
    const CodeTheme dark = CodeTheme::make(*TerminalTheme::builtIn("Default Dark"), AppearanceSettings());
    AppearanceSettings larger;
    larger.fontSize = dark.fontSize + 4;
    const CodeTheme light = CodeTheme::make(*TerminalTheme::builtIn("Default Light"), larger);
    const auto host = std::make_shared<LocalWorkspaceHost>();
    const OpenDocument notes = opened(documents, folder, "notes.txt", "one\n");
    const OpenDocument readme = opened(documents, folder, "README.md", "# Notes\n\nSome *words*.\n");
    DocumentView text(notes, host, documents, dark, std::nullopt, DiffEnvironment());
    DocumentView markdown(readme, host, documents, dark, std::nullopt, DiffEnvironment());
    markdown.resize(600, 400);
    markdown.show();
    ASSERT_TRUE(Testing::eventually([&] { return documents.editor(notes.id) && documents.editor(readme.id); }));
    MarkdownPreview* preview = nullptr;
    ASSERT_TRUE(Testing::eventually([&] {
        const auto* view = markdown.findChild<EditorView*>();
        preview = view ? view->preview() : nullptr;
        return preview && preview->renderings() > 0;
    }));
    // Counted before the change, because the first rendering alone would satisfy a check for more
    // than zero.
    const int rendered = preview->renderings();
    EXPECT_EQ(documents.editor(notes.id)->theme(), dark);

    // Document and host stay the same and only the theme differs. The editor's theme is checked at
    // once, while the preview's new rendering is waited for.
    text.setInputs(notes, host, light, std::nullopt);
    markdown.setInputs(readme, host, light, std::nullopt);
    EXPECT_EQ(documents.editor(notes.id)->theme(), light) << "the editor's colours and font";
    EXPECT_TRUE(Testing::eventually([&] { return preview->renderings() > rendered; })) << "the preview draws again";
}

// A file deleted on disk under unsaved edits keeps its editor and text, with a banner that
// saves the edits again or closes the document.
TEST(FilePreview, AFileDeletedUnderUnsavedEditsKeepsItsEditorWithSaveAndClose) {
    QTemporaryDir folder;
    DocumentsModel documents;
    const OpenDocument notes = opened(documents, folder, "notes.txt", "one\ntwo\n");
    const CodeTheme theme = CodeTheme::make(*TerminalTheme::builtIn("Default Dark"), AppearanceSettings());
    FilePreview preview(notes, std::make_shared<LocalWorkspaceHost>(), documents, theme);
    preview.resize(700, 300);
    preview.show();
    EditorSession* session = nullptr;
    ASSERT_TRUE(Testing::eventually([&] { return (session = documents.editor(notes.id)) != nullptr; }));
    // The edit comes before the removal so that the session is dirty when the file disappears.
    session->textView().insertPlainText("mine\n");
    ASSERT_TRUE(QFile::remove(folder.filePath("notes.txt")));

    const auto* view = preview.findChild<EditorView*>();
    ASSERT_TRUE(view);
    // isVisibleTo asks whether the button is hidden within the view, so the answer does not hang
    // on the window being on screen.
    ASSERT_TRUE(Testing::eventually([&] { return view->saveButton().isVisibleTo(view); }));
    EXPECT_EQ(preview.findChild<EditorView*>(), view) << "the same editor, not a notice";
    EXPECT_TRUE(view->banner()->isVisibleTo(view));
    EXPECT_TRUE(view->closeButton().isVisibleTo(view));
    EXPECT_FALSE(view->useDiskVersionButton().isVisibleTo(view));
    EXPECT_EQ(session->text(), "mine\none\ntwo\n");
    if (const QString shots = qEnvironmentVariable("TOLVA_GALLERY_DIR"); !shots.isEmpty())
        preview.grab().save(shots + "/file-preview-deleted-on-disk.png");

    // The button only asks: the signal carries the id and the document stays open, which lets the
    // save below still run.
    QList<QUuid> closing;
    QObject::connect(&documents, &WindowDocuments::closeAsked, [&](const QUuid& id) { closing << id; });
    view->closeButton().click();
    EXPECT_EQ(closing, QList<QUuid>{notes.id});

    view->saveButton().click();
    ASSERT_TRUE(Testing::eventually([&] { return !view->saveButton().isVisibleTo(view); }));
    // Read back from disk, since the save has to create the removed file again with the edited
    // text.
    QFile saved(folder.filePath("notes.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "mine\none\ntwo\n");
    EXPECT_FALSE(view->banner()->isVisibleTo(view));
}
