#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Files/FileTree/FileNode.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Project.h"
#include "TolvaCore/TextLocation.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;
class WindowChanges;
class WindowDocuments;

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

    // What a side panel shows: the workspace its documents open in, the project of its files and
    // changes, and the folder its tree lists (none without one).
    struct Place {
        QUuid context;
        Project root;
        std::optional<QString> folder;
    };

    // A side panel's actions over the window's documents and changes: each document opens in the
    // place's workspace and `bringForward` shows it. A file that is really outside the project (a
    // link in it may lead anywhere, and a save writes there) opens only once the documents'
    // question about it was agreed to. `window` holds the documents and changes; the actions do
    // nothing once it is gone.
    static FileActions make(QObject& window, WindowDocuments& documents, WindowChanges& changes, Place place,
                            std::function<void(const OpenDocument&)> bringForward,
                            std::function<void(const QString& folder)> newTerminal);
};
