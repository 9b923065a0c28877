/*
 * Shows one widget at a time for a file document and swaps it as the loader reports new content.
 * showContent() first tries to keep the present widget, so an editor or preview is updated in
 * place; only then does it build a notice, preview, progress view or editor. Text goes through
 * session(), which finds or makes the session held by the documents, and showEditor(), which wraps
 * it in a view. quickLook_ and editor_ are set only while current_ is that kind of widget.
 */
#include "Files/Documents/FilePreview.h"

#include "Files/Documents/DocumentProgress.h"
#include "Files/Documents/QuickLookPreview.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorSession.h"
#include "Files/Editor/EditorView.h"
#include "TolvaUI/Controls/EmptyState.h"

#include <QLocale>
#include <QPushButton>
#include <QStackedLayout>

namespace {

// SI units count in thousands: 10,485,760 bytes read as 10.5 MB, with the locale's own decimal
// sign.
QString byteCount(qint64 size) { return QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat); }

}  // namespace

// host is copied into host_ before loader_ takes it by move; this relies on host_ being declared
// ahead of loader_ in the class.
FilePreview::FilePreview(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host, WindowDocuments& documents,
                         CodeTheme theme, Platform::MainExecutor& executor, QWidget* parent)
    : QWidget(parent), document_(document), host_(host), documents_(&documents), theme_(std::move(theme)),
      executor_(executor), loader_(document.id, document.target, std::move(host), executor),
      stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    connect(&loader_, &FileLoader::contentChanged, this, [this] { showContent(loader_.content()); });
    // A document coming back shows its editor at once, unsaved edits and all.
    EditorSession* kept = documents.editor(document.id);
    // A session kept for the same document but another target is not reused, since its text
    // belongs to a different file.
    if (kept && kept->target() == document.target)
        showEditor(*kept);
    else
        showContent(loader_.content());
}

// Callers check documents_ first, as it is used here without a test. A kept session is handed the
// new disk text and returned; encoding and theme matter only when one is made.
EditorSession& FilePreview::session(const DecodedText& text) {
    EditorSession* kept = documents_->editor(document_.id);
    if (kept && kept->target() == document_.target) {
        kept->applyDiskText(text.text);
        return *kept;
    }
    auto made = std::make_shared<EditorSession>(document_.id, document_.target, host_, text.text, text.encoding, theme_,
                                                executor_);
    // The session can outlive this view, so the lambda holds the documents and the id, not this.
    // With the documents as context object, the connection ends when they are destroyed.
    QObject::connect(
        made.get(), &EditorSession::onDirtyChange, documents_.data(),
        [documents = documents_.data(), id = document_.id](bool isDirty) { documents->setUnsaved(isDirty, id); });
    documents_->setEditor(document_.id, made);
    // A place to reveal may have been asked for before there was a session; it is taken once the
    // new one is stored.
    if (const auto reveal = documents_->takePendingReveal(document_.id))
        made->reveal({reveal->location.line, reveal->location.column, reveal->location.length, reveal->focus});
    return *made;
}

void FilePreview::setTheme(const CodeTheme& theme) {
    theme_ = theme;
    if (editor_) editor_->setTheme(theme);
}

void FilePreview::showEditor(EditorSession& session) {
    // An editor already in place stays; showContent() clears editor_ before it comes here for a
    // new one.
    if (editor_) return;
    auto* next = new EditorView(session, theme_, host_, [this](const TextLink& link) { openLink(link); }, executor_);
    connect(next, &EditorView::saveAsked, this, [this] {
        if (documents_) documents_->save(document_.id);
    });
    connect(next, &EditorView::closeAsked, this, [this] {
        if (documents_) emit documents_->closeAsked(document_.id);
    });
    editor_ = next;
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    // The old widget goes only after the new one is current, and through the event loop, so events
    // it is still handling can finish.
    if (current_) current_->deleteLater();
    current_ = next;
    quickLook_ = nullptr;
}

std::optional<std::pair<QString, QString>> FilePreview::notice(const FileContent& content) {
    switch (content.kind) {
    case FileContent::Kind::tooLarge:
        return std::pair(tr("File Too Large"),
                         tr("This file is %1, too large to show here.").arg(byteCount(content.size)));
    case FileContent::Kind::binary: return std::pair(tr("Binary File"), byteCount(content.size));
    case FileContent::Kind::unreadable:
        return std::pair(tr("Can't Open This File"), tr("It may have been moved or deleted."));
    // These kinds have no notice; the empty result sends showContent() on to its other branches.
    case FileContent::Kind::loading:
    case FileContent::Kind::text:
    case FileContent::Kind::quickLook: break;
    }
    return std::nullopt;
}

void FilePreview::openLink(const TextLink& link) {
    if (host_ && documents_) documents_->openLink(link, document_, host_);
}

void FilePreview::showContent(const FileContent& content) {
    // The same preview is kept and given the new path and stamp, so a changed file doesn't replace
    // the widget.
    if (content.kind == FileContent::Kind::quickLook && quickLook_) {
        quickLook_->update(content.path, content.stamp);
        return;
    }
    if (content.kind == FileContent::Kind::text && editor_) {
        editor_->setDeletedOnDisk(false);
        // Called for its effect alone: it passes the disk text to the session the editor already
        // shows.
        if (documents_) session(content.text);
        return;
    }
    // Edits of a file gone from the disk stay in sight, to be saved again or dropped knowingly.
    if (content.kind == FileContent::Kind::unreadable && editor_ && documents_ &&
        documents_->unsaved().contains(document_.id)) {
        editor_->setDeletedOnDisk(true);
        return;
    }
    QWidget* next = nullptr;
    // Past this point the present widget will be replaced. Both pointers are dropped first, so
    // later content can't be sent to a widget waiting for deletion.
    quickLook_ = nullptr;
    editor_ = nullptr;
    if (const auto text = notice(content)) {
        QList<QWidget*> actions;
        // Only a file on this computer has a path the default app can open. The path is captured
        // by value, apart from the view.
        if (!document_.target.machine) {
            auto* open = new QPushButton(tr("Open with Default App"));
            connect(open, &QPushButton::clicked, this,
                    [path = document_.target.absolutePath()] { QuickLookPreview::openWithDefaultApp(path); });
            actions << open;
        }
        next = new EmptyState(document_.symbolName(), text->first, text->second, actions);
    } else if (content.kind == FileContent::Kind::quickLook) {
        quickLook_ = new QuickLookPreview;
        quickLook_->update(content.path, content.stamp);
        next = quickLook_;
    } else if (content.kind == FileContent::Kind::loading) {
        next = documentProgress();
    } else {
        // showEditor() does its own stacking and clean-up, so the shared steps below are skipped.
        if (documents_) showEditor(session(content.text));
        return;
    }
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    if (current_) current_->deleteLater();
    current_ = next;
}
