#include "Files/Documents/DocumentsModel.h"
#include "Files/Documents/FilePreview.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorSession.h"
#include "Files/LocalWorkspaceHost.h"
#include "Files/tests/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FilePreview, ATextFilesSessionIsMadeOnceAndKeptByTheDocuments) {
    QTemporaryDir folder;
    {
        QFile file(folder.filePath("notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("one\ntwo\nthree\n");
    }
    DocumentsModel documents;
    const OpenDocument notes = documents.open(DocumentTarget::file(folder.path(), "notes.txt"), QUuid::createUuid());
    documents.reveal({2, 1, 0}, notes.id, true);
    const auto host = std::make_shared<LocalWorkspaceHost>();
    EditorSession* made = nullptr;
    {
        FilePreview preview(notes, host, documents, CodeTheme());
        ASSERT_TRUE(waitUntil([&] { return (made = documents.editor(notes.id)) != nullptr; }));
        EXPECT_EQ(made->savedText(), "one\ntwo\nthree\n");
        EXPECT_FALSE(documents.takePendingReveal(notes.id)) << "the waiting reveal went to the new session";
        made->textView().insertPlainText("zero\n");
        EXPECT_TRUE(documents.unsaved().contains(notes.id)) << "the session tells the documents";
    }
    FilePreview again(notes, host, documents, CodeTheme());
    EXPECT_EQ(again.loader().content().kind, FileContent::Kind::loading);
    EXPECT_TRUE(waitUntil([&] { return again.loader().content().kind == FileContent::Kind::text; }));
    EXPECT_EQ(documents.editor(notes.id), made) << "the same session, edits and all";
    EXPECT_TRUE(made->isDirty());
    EXPECT_EQ(made->text(), "zero\none\ntwo\nthree\n") << "the disk text is handed to it, not put over the edits";
}
