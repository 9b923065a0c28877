#pragma once

// What a document tab shows and where, one open document of a workspace, and a request to
// show a folder in a workspace's file tree. Plain values: the documents model finds an open
// document by target equality, the document view picks its view by the target's kind.

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <optional>

// The commit that the two commit kinds show.
struct CommitReference {
    QString hash;
    std::optional<QString> parent;
    QString message;
    QString author;
    QDateTime date;

    // The message up to its first line feed.
    QString subject() const;
    // The message after its first line feed, trimmed; empty without one.
    QString body() const;
    bool operator==(const CommitReference&) const = default;
};

size_t qHash(const CommitReference& commit, size_t seed = 0);

struct DocumentTarget {
    enum class Kind { workingTree, commitFile, commit, log, file, allChanges };

    Kind kind = Kind::file;
    std::optional<QUuid> machine;  // none for this computer
    QString root;                  // absolute; `path` is relative to it
    QString path;
    // The values a kind carries; the makers below set only those of their kind.
    std::optional<QString> originalPath;    // workingTree, commitFile
    bool untracked = false;                 // workingTree
    std::optional<CommitReference> commit;  // commit, commitFile
    bool fileHistory = false;               // log

    static DocumentTarget file(const QString& root, const QString& path, std::optional<QUuid> machine = std::nullopt);
    static DocumentTarget workingTree(const QString& root, const QString& path, std::optional<QString> originalPath,
                                      bool untracked, std::optional<QUuid> machine = std::nullopt);
    static DocumentTarget commitFile(const QString& root, const QString& path, CommitReference commit,
                                     std::optional<QString> originalPath, std::optional<QUuid> machine = std::nullopt);
    static DocumentTarget commitOf(const QString& root, const QString& path, CommitReference commit,
                                   std::optional<QUuid> machine = std::nullopt);
    static DocumentTarget log(const QString& root, const QString& path, bool fileHistory,
                              std::optional<QUuid> machine = std::nullopt);
    static DocumentTarget allChanges(const QString& root, const QString& path,
                                     std::optional<QUuid> machine = std::nullopt);

    // The root with the path appended by one separator when there is a path.
    QString absolutePath() const;
    QString fileName() const;
    bool operator==(const DocumentTarget&) const = default;
};

size_t qHash(const DocumentTarget& target, size_t seed = 0);

// The text after the last "/", a trailing "/" ignored; "/" for "/", empty for an empty path.
QString lastPathComponent(const QString& path);

// One tab of a workspace (a project or a task).
struct OpenDocument {
    QUuid id;  // kept when a preview document is given another target
    QUuid workspace;
    DocumentTarget target;
    bool isPreview = false;

    QString title() const;
    // The name the file icon is chosen by, for file documents only.
    std::optional<QString> fileIconName() const;
    // The symbol standing for the document in lists and notices.
    QString symbolName() const;
    bool operator==(const OpenDocument&) const = default;
};

size_t qHash(const OpenDocument& document, size_t seed = 0);

// Asks the main window to show a folder in a workspace's file tree; `id` is new for every
// request, so asking twice makes two requests.
struct FolderRequest {
    QUuid id;
    QUuid workspace;
    std::optional<QUuid> machine;
    QString path;  // absolute
    bool operator==(const FolderRequest&) const = default;
};
