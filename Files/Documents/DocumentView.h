#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Files/Documents/WindowDocuments.h"
#include "TolvaCore/Theme/CodeTheme.h"
#include "Platform/MainExecutor.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QWidget>

// The document area of a pane: the view for the kind of the document's target. Files show
// in the file preview; diffs and logs show an empty place until their views join.
class DocumentView final : public QWidget {
    Q_OBJECT
public:
    DocumentView(const OpenDocument& document, std::shared_ptr<WorkspaceHost> host, WindowDocuments& documents,
                 const CodeTheme& theme, Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                 QWidget* parent = nullptr);

    // What decides whether a shown document is made again: its id, workspace, target and
    // preview flag, and whether it has a host (hosts themselves aren't compared).
    static QString redrawKey(const OpenDocument& document, bool hasHost);
};
