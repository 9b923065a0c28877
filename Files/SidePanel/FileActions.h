#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Files/FileTree/FileNode.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/TextLocation.h"

#include <QString>

#include <functional>

// Callbacks into the window, so rows open files, changes and matches without knowing where.
struct FileActions {
    std::function<void(const FileNode&)> preview;
    std::function<void(const FileNode&)> open;
    std::function<void(const QString& folder)> newTerminal;  // may be absent
    std::function<void(const LocalChange&)> previewChange;
    std::function<void(const LocalChange&)> openChange;
    std::function<void()> openAllChanges;
    std::function<void(const DocumentTarget&)> previewDocument;
    std::function<void(const DocumentTarget&)> openDocument;
    std::function<void(const QString& path, bool isFolder)> showHistory;
    std::function<void(const FileNode&, const TextLocation&)> previewMatch;
    std::function<void(const FileNode&, const TextLocation&)> openMatch;
};
