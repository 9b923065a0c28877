#include "Files/Documents/DocumentView.h"

#include "Files/Documents/FilePreview.h"

#include <QVBoxLayout>

DocumentView::DocumentView(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host,
                           WindowDocuments& documents, const CodeTheme& theme, Platform::MainExecutor& executor,
                           QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (document.target.kind == DocumentTarget::Kind::file)
        layout->addWidget(new FilePreview(document, std::move(host), documents, theme, executor, this));
    else
        layout->addStretch();
}

QString DocumentView::redrawKey(const OpenDocument& document, bool hasHost) {
    return document.id.toString() + document.workspace.toString() + QString::number(qHash(document.target)) +
           (document.isPreview ? u'p' : u'k') + (hasHost ? u'h' : u'-');
}
