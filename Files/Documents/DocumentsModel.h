#pragma once

#include "Files/Documents/WindowDocuments.h"

#include <QHash>

#include <functional>

// What link opening needs of the windows: the confirmation before an address opens
// outside, the beep when a path leads nowhere, and the confirmation showing the real place
// of a file outside the project, which calls `open` when the user agrees.
struct DocumentLinkActions {
    std::function<void(const QUrl&)> confirmExternal;
    std::function<void()> beep;
    std::function<void(const QString& path, std::function<void()> open)> confirmOutside = {};
};

// Every open document of every workspace and window, with the preview-tab rule: a document
// opened as a preview takes the place of its workspace's preview document until it is
// pinned. Also the unsaved documents, the last failed save, and the requests to the main
// window to select a document or to show a folder. One for the application; main thread only.
class DocumentsModel final : public WindowDocuments {
    Q_OBJECT
public:
    using LinkActions = DocumentLinkActions;

    explicit DocumentsModel(LinkActions actions = {}, QObject* parent = nullptr);

    QList<OpenDocument> documents() const override { return documents_; }
    QSet<QUuid> unsaved() const override { return unsaved_; }
    std::optional<QString> saveError() const override { return saveError_; }
    void setSaveError(std::optional<QString> error) override;
    std::optional<DocumentSelectionRequest> selectionRequest() const override { return selectionRequest_; }
    std::optional<FolderRequest> folderRequest() const override { return folderRequest_; }
    QList<OpenDocument> closeDocuments(const QSet<QUuid>& workspaces) override;
    void close(const QUuid& document) override;
    QFuture<bool> save(QUuid document) override;
    void pin(const QUuid& document) override;
    OpenDocument preview(const DocumentTarget& target, const QUuid& workspace) override;
    OpenDocument open(const DocumentTarget& target, const QUuid& workspace) override;
    void reveal(const TextLocation& location, const QUuid& document, bool focus) override;
    using WindowDocuments::documents;

    QList<OpenDocument> unsavedDocuments() const;
    void select(const OpenDocument& document) override;
    void moveDocuments(const std::optional<QUuid>& machine, const QString& root, const QString& from,
                       const QString& to) override;
    void setUnsaved(bool isUnsaved, const QUuid& document) override;
    // True when every unsaved document was saved; one after another, going on after a failure.
    QFuture<bool> saveAll();
    std::optional<PendingReveal> takePendingReveal(const QUuid& document) override;
    EditorSession* editor(const QUuid& document) const override;
    void setEditor(const QUuid& document, std::shared_ptr<EditorSession> session) override;
    QFuture<void> openLink(TextLink link, LinkContext context) override;
    using WindowDocuments::openLink;
    void confirmOutside(const QString& path, std::function<void()> open) override;

private:
    Platform::Task<bool> saving(QUuid document);
    Platform::Task<bool> savingAll();
    Platform::Task<> openingLink(TextLink link, LinkContext context);
    qsizetype indexOf(const QUuid& document) const;

    LinkActions actions_;
    QList<OpenDocument> documents_;
    QSet<QUuid> unsaved_;
    std::optional<QString> saveError_;
    QHash<QUuid, PendingReveal> pendingReveals_;
    QHash<QUuid, std::shared_ptr<EditorSession>> editors_;
    std::optional<DocumentSelectionRequest> selectionRequest_;
    std::optional<FolderRequest> folderRequest_;
};
