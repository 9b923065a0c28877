#pragma once

// What a main window reads and asks of the application's open documents. The documents
// model implements it; tests of the window give it documents of their own.

#include "Files/Documents/DocumentTarget.h"
#include "Files/Documents/LinkContext.h"
#include "TolvaCore/TextLink.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/TextLocation.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

class EditorSession;

// Asks the main window to bring a document to the front; `id` is new for every request.
struct DocumentSelectionRequest {
    QUuid id;
    OpenDocument document;
    bool operator==(const DocumentSelectionRequest&) const = default;
};

// The open documents of the application. Main thread only.
class WindowDocuments : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    struct PendingReveal {
        TextLocation location;
        bool focus = false;
        bool operator==(const PendingReveal&) const = default;
    };

    virtual QList<OpenDocument> documents() const = 0;
    virtual QSet<QUuid> unsaved() const = 0;
    virtual std::optional<QString> saveError() const = 0;
    virtual void setSaveError(std::optional<QString> error) = 0;
    virtual std::optional<DocumentSelectionRequest> selectionRequest() const = 0;
    virtual std::optional<FolderRequest> folderRequest() const = 0;
    // Closes the documents of workspaces not listed unless they have unsaved changes; returns those kept.
    virtual QList<OpenDocument> closeDocuments(const QSet<QUuid>& workspaces) = 0;
    virtual void close(const QUuid& document) = 0;
    // True when saved (or nothing to save); a failure sets the save error.
    virtual QFuture<bool> save(QUuid document) = 0;
    virtual void pin(const QUuid& document) = 0;
    virtual OpenDocument preview(const DocumentTarget& target, const QUuid& workspace) = 0;
    virtual OpenDocument open(const DocumentTarget& target, const QUuid& workspace) = 0;
    virtual void reveal(const TextLocation& location, const QUuid& document, bool focus) = 0;
    // Follows a rename or move of a file or folder below a root: file documents only.
    virtual void moveDocuments(const std::optional<QUuid>& machine, const QString& root, const QString& from,
                               const QString& to) = 0;
    // Asks the window to bring the document to the front.
    virtual void select(const OpenDocument& document) = 0;
    // A clicked link: an address asks before it opens outside; a path opens as a pinned,
    // selected document (revealing its line), asks the window to show a folder, or beeps.
    virtual QFuture<void> openLink(TextLink link, LinkContext context) = 0;
    // Shows the real place of a file outside the project, where a save would write, and calls
    // `open` once the user agrees: the one question before such a file opens.
    virtual void confirmOutside(const QString& path, std::function<void()> open) = 0;
    // A link clicked in an open document: a relative path starts in the document's folder, on
    // its machine, in its workspace.
    QFuture<void> openLink(TextLink link, const OpenDocument& document, std::shared_ptr<WorkspaceHost> host);
    static LinkContext linkContext(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host);
    // The editor session of a document whose file text is loaded; sessions outlive views.
    virtual EditorSession* editor(const QUuid& document) const = 0;
    virtual void setEditor(const QUuid& document, std::shared_ptr<EditorSession> session) = 0;
    // The reveal asked for before the document's editor existed, taken out.
    virtual std::optional<PendingReveal> takePendingReveal(const QUuid& document) = 0;
    // What an editor tells of its unsaved changes; an edited document is pinned.
    virtual void setUnsaved(bool isUnsaved, const QUuid& document) = 0;

    std::optional<OpenDocument> document(const std::optional<QUuid>& id) const;
    QList<OpenDocument> documents(const QUuid& workspace) const;
    bool isFileDocument(const std::optional<QUuid>& id) const;

signals:
    // A document's own view asks to close it, as its tab would: unsaved changes ask first.
    void closeAsked(const QUuid& document);
    void documentsChanged();
    void unsavedChanged();
    void saveErrorChanged();
    void selectionRequestChanged();
    void folderRequestChanged();
};
