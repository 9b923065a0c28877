#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <optional>

// A folder text of the add-project sheet read against a home folder.
struct FolderQuery {
    QString parent;   // the folder whose subfolders are offered, as resolved (may end in "/")
    QString partial;  // the name being typed, after the last "/"
    QString prefix;   // the text up to and including the last "/", to which a name is added
    bool operator==(const FolderQuery&) const = default;
};

// One row of the folder list: a subfolder, or ".." to go up.
struct FolderSuggestion {
    bool isParent = false;
    QString name;  // a subfolder's name
    static FolderSuggestion folder(QString name) { return {false, std::move(name)}; }
    static FolderSuggestion parent() { return {true, {}}; }
    bool operator==(const FolderSuggestion&) const = default;
};

// Operations on the folder text; none keeps state and any may run on any thread.
namespace FolderInput {

struct Status {
    enum class Kind { folder, empty, missing, notFolder };
    Kind kind = Kind::empty;
    QUrl url;  // Kind::folder
    static Status folder(QUrl url) { return {Kind::folder, std::move(url)}; }
    static Status of(Kind kind) { return {kind, {}}; }
    bool operator==(const Status&) const = default;
};

// The absolute path the text names: quotes, "file://" URLs, "~" and relative names understood.
std::optional<QString> resolve(const QString& text, const QString& home);
std::optional<FolderQuery> split(const QString& text, const QString& home);
// As split, but a blank text, "~" or a bare name are read in the home folder, with prefix "~/".
std::optional<FolderQuery> query(const QString& text, const QString& home);
// The names in the file manager's order.
QStringList inFileManagerOrder(QStringList names);
// Of names already in the file manager's order, those starting with the partial (hidden ones
// only for a partial starting with "."), after ".." when nothing is typed and the parent is not "/".
QList<FolderSuggestion> suggestions(const QStringList& ordered, const QString& parent, const QString& partial);
// The text Tab makes: the one match with "/", or the longest shared start of several; none
// when nothing matches or nothing would be added.
std::optional<QString> completion(const QString& partial, const QString& prefix, const QStringList& names);
// The subfolders of a folder on this machine (links to folders too, hidden ones included), in
// the order the system lists them; the error says why the folder cannot be read.
std::expected<QStringList, QString> folderNames(const QString& path);
// Tab on this machine.
std::optional<QString> complete(const QString& text, const QString& home);
// The text shown for a folder: "~/..." inside the home folder, always ending in "/".
QString displayPath(const QString& path, const QString& home);
// What the text names on this machine.
Status status(const QString& text, const QString& home);

}  // namespace FolderInput
