#pragma once

#include "Files/Diff/DiffDocumentView.h"
#include "Files/Documents/DocumentTarget.h"
#include "Files/Documents/WindowDocuments.h"
#include "Files/GitLog/GitLogModels.h"
#include "TolvaCore/Theme/CodeTheme.h"
#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class FilePreview;

// The document area of a pane: the view for the kind of the document's target. Files show
// in the file preview, diffs in the diff view and logs in the log view.
class DocumentView final : public QWidget {
    Q_OBJECT
public:
    DocumentView(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host, WindowDocuments& documents,
                 const CodeTheme& theme, const std::optional<GitChanges>& changes, DiffEnvironment diffs,
                 std::optional<GitLogModels> log = std::nullopt,
                 Platform::MainExecutor& executor = Platform::MainExecutor::main(), QWidget* parent = nullptr);

    // New inputs of a document whose redraw key stayed: a diff takes them in place, a file its
    // theme.
    void setInputs(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host, const CodeTheme& theme,
                   const std::optional<GitChanges>& changes);

    // What decides whether a shown document is made again: its id, workspace and view. A
    // file also counts its target and whether it has a host (hosts themselves aren't
    // compared); a diff takes those as new inputs instead, keeping its layout and folds. A
    // preview kept open stays the same view, so typing that keeps it goes on in its editor.
    // The theme reaches both in place, so an editor keeps its scroll place and a diff its folds.
    static QString redrawKey(const OpenDocument& document, bool hasHost);
    static bool showsDiff(DocumentTarget::Kind kind);

    DiffDocumentView* diff() const { return diff_; }

private:
    QPointer<DiffDocumentView> diff_;
    QPointer<FilePreview> file_;
};
