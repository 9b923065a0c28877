/*
 * Chooses one child view by the kind of the document's target at construction and keeps it for
 * life. While the redraw key stays the same, setInputs passes new values to that child; a
 * different key calls for a new DocumentView. The constructor and the key both ask showsDiff which
 * kinds are diffs, so the two can't disagree.
 */
#include "Files/Documents/DocumentView.h"

#include "Files/Documents/FilePreview.h"
#include "Files/GitLog/GitLogView.h"

#include <QVBoxLayout>

namespace {

// The log of a repository or of one file; an empty place where the window shows no logs.
QWidget* logView(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host, WindowDocuments& documents,
                 const std::optional<GitLogModels>& log, Platform::MainExecutor& executor, QWidget* parent) {
    if (!log) return new QWidget(parent);
    return new GitLogView(document, std::move(host), *log, documents, executor, parent);
}

}  // namespace

DocumentView::DocumentView(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host,
                           WindowDocuments& documents, const CodeTheme& theme, const std::optional<GitChanges>& changes,
                           DiffEnvironment diffs, std::optional<GitLogModels> log, Platform::MainExecutor& executor,
                           QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (document.target.kind == DocumentTarget::Kind::file)
        layout->addWidget(file_ = new FilePreview(document, std::move(host), documents, theme, executor, this));
    else if (document.target.kind == DocumentTarget::Kind::log)
        layout->addWidget(logView(document, std::move(host), documents, log, executor, this));
    else if (showsDiff(document.target.kind))
        layout->addWidget(diff_ =
                              new DiffDocumentView(document, std::move(host), theme, changes, documents, diffs, this));
    else
        layout->addStretch();
}

void DocumentView::setInputs(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host, const CodeTheme& theme,
                             const std::optional<GitChanges>& changes) {
    // At most one of the two pointers is set. A log view has neither, so new inputs leave it as it
    // is.
    if (diff_) diff_->setInputs(document, std::move(host), theme, changes);
    if (file_) file_->setTheme(theme);
}

bool DocumentView::showsDiff(DocumentTarget::Kind kind) {
    // Defined by exclusion: a newly added kind counts as a diff until it is named here.
    return kind != DocumentTarget::Kind::file && kind != DocumentTarget::Kind::log;
}

QString DocumentView::redrawKey(const OpenDocument& document, bool hasHost) {
    const QString identity = document.id.toString() + document.workspace.toString();
    // The target is left out, so a preview moved from one diff to another keeps its key and its
    // view. The closing letter still changes the key when the same document turns from a diff into
    // a file.
    if (showsDiff(document.target.kind)) return identity + u'd';
    return identity + QString::number(qHash(document.target)) + (hasHost ? u'h' : u'-');
}
