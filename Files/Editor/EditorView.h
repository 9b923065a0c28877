#pragma once

#include "Files/Editor/EditorSession.h"
#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/TextLink.h"
#include "TolvaCore/Theme/CodeTheme.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class MarkdownPreview;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QuietTabButton;
class QVBoxLayout;

// The bar above a Markdown editor: "Preview" or "Source", and a line at its bottom.
class MarkdownModeBar final : public QWidget {
    Q_OBJECT
public:
    MarkdownModeBar(std::function<void(bool showsSource)> choose, QWidget* parent = nullptr);
    void setMode(bool showsSource, const CodeTheme& theme);

    QuietTabButton& previewButton() const { return *preview_; }
    QuietTabButton& sourceButton() const { return *source_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuietTabButton* preview_;
    QuietTabButton* source_;
    QColor line_;
};

// Hosts the session's own text view: the view moves into whichever container shows the
// editor, with its text, selection, undo history and scroll position.
class EditorContainer final : public QWidget {
    Q_OBJECT
public:
    EditorContainer(EditorSession& session, QWidget* parent = nullptr);
    ~EditorContainer() override;
    // Takes the text view back when it went elsewhere, the theme, and the link handler.
    void update(const CodeTheme& theme, std::function<void(const TextLink&)> openLink);

private:
    void attachEditor();
    QPointer<EditorSession> session_;
};

// What a document shows for a file open in an editor session: a banner while the file
// changed or was deleted on disk under unsaved edits, and for Markdown files the mode bar over either
// the rendered preview or the source. It publishes the Markdown mode for the menu while
// it holds the focus.
class EditorView final : public QWidget {
    Q_OBJECT
public:
    EditorView(EditorSession& session, CodeTheme theme, std::shared_ptr<WorkspaceHost> host,
               std::function<void(const TextLink&)> openLink,
               Platform::MainExecutor& executor = Platform::MainExecutor::main(), QWidget* parent = nullptr);
    ~EditorView() override;

    void setTheme(const CodeTheme& theme);
    // The file is gone from the disk while the editor holds unsaved edits: the banner offers
    // to save them again or to close.
    void setDeletedOnDisk(bool deleted);

    QWidget* banner() const { return banner_; }
    MarkdownModeBar* modeBar() const { return modeBar_; }
    EditorContainer* container() const { return container_; }
    MarkdownPreview* preview() const { return preview_; }
    QPushButton& useDiskVersionButton() const { return *useDisk_; }
    QPushButton& keepMyChangesButton() const { return *keepMine_; }
    QPushButton& saveButton() const { return *save_; }
    QPushButton& closeButton() const { return *close_; }

signals:
    void saveAsked();
    void closeAsked();

protected:
    // The banner's text takes the window's ink.
    bool event(QEvent* event) override;

private:
    void rebuild();
    void updatePreview();
    void publishMarkdownMode();
    bool holdsFocus() const;
    void fitBanner();

    QPointer<EditorSession> session_;
    CodeTheme theme_;
    std::shared_ptr<WorkspaceHost> host_;
    std::function<void(const TextLink&)> openLink_;
    Platform::MainExecutor& executor_;
    QVBoxLayout* layout_;
    QWidget* banner_;
    QBoxLayout* bannerRow_ = nullptr;
    QHBoxLayout* bannerButtons_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* useDisk_;
    QPushButton* keepMine_;
    QPushButton* save_;
    QPushButton* close_;
    bool deletedOnDisk_ = false;
    MarkdownModeBar* modeBar_ = nullptr;
    EditorContainer* container_ = nullptr;
    MarkdownPreview* preview_ = nullptr;
    QPointer<QWindow> published_;
};
