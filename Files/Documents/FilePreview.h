#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Files/Documents/FileLoader.h"
#include "Files/Documents/WindowDocuments.h"
#include "TolvaCore/Theme/CodeTheme.h"

#include <QPointer>
#include <QWidget>

class EditorView;
class QStackedLayout;
class QuickLookPreview;

// A file document as its content calls for: a picture, PDF, media or other file through the
// Quick Look preview, a notice when it is too large, binary or can't be read, and the place
// of the text editor for text. It follows the file while shown. A text file's editor session
// is made on its first reading and kept by the documents, so it outlives this view.
class FilePreview final : public QWidget {
    Q_OBJECT
public:
    FilePreview(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host, WindowDocuments& documents,
                CodeTheme theme, Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                QWidget* parent = nullptr);

    const FileLoader& loader() const { return loader_; }
    // The editor and its Markdown preview redraw in a new theme or font in place.
    void setTheme(const CodeTheme& theme);
    // The notice's title and description, when a notice shows.
    static std::optional<std::pair<QString, QString>> notice(const FileContent& content);

private:
    void showContent(const FileContent& content);
    // The document's session with the text read from disk, made when there is none yet.
    EditorSession& session(const DecodedText& text);
    void showEditor(EditorSession& session);
    // A link clicked in the editor, opened from this document's place.
    void openLink(const TextLink& link);

    OpenDocument document_;
    std::shared_ptr<WorkspaceHost> host_;
    QPointer<WindowDocuments> documents_;
    CodeTheme theme_;
    Platform::MainExecutor& executor_;
    FileLoader loader_;
    QStackedLayout* stack_;
    QWidget* current_ = nullptr;
    QuickLookPreview* quickLook_ = nullptr;
    EditorView* editor_ = nullptr;
};
