/*
 * Builds the values that say what a tab shows, and derives paths, titles, symbol names and hashes
 * from them. Each maker sets a kind together with the values that kind carries, and the title and
 * symbol are later chosen by that kind. Nothing is cached, so a target whose path was changed in
 * place gives the new title at the next call. Equality compares all members, so the hashes may mix
 * in only what it compares.
 */
#include "Files/Documents/DocumentTarget.h"
#include "TolvaCore/VisibleName.h"

#include <QCoreApplication>

namespace {

template <class T>
size_t hashOptional(const std::optional<T>& value, size_t seed) {
    // Presence is hashed along with the value, so an absent original path and a present but empty
    // one give different input, just as they compare unequal.
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

// A hash of fewer than seven characters comes back whole, and a missing commit gives an empty
// string.
QString shortHash(const std::optional<CommitReference>& commit) { return commit ? commit->hash.left(7) : QString(); }

}  // namespace

QString CommitReference::subject() const {
    const qsizetype end = message.indexOf(u'\n');
    return end < 0 ? message : message.left(end);
}

QString CommitReference::body() const {
    // For "Fix\n\nDetails" the line feed is at 3: the subject is "Fix", and the text from 4 on,
    // "\nDetails", is trimmed to "Details".
    const qsizetype end = message.indexOf(u'\n');
    return end < 0 ? QString() : message.mid(end + 1).trimmed();
}

size_t qHash(const CommitReference& commit, size_t seed) {
    return hashOptional(commit.parent, qHashMulti(seed, commit.hash, commit.message, commit.author, commit.date));
}

DocumentTarget DocumentTarget::file(const QString& root, const QString& path, std::optional<QUuid> machine) {
    // The makers fill the struct by position: kind, machine, root, path, originalPath, untracked,
    // commit, fileHistory. Swapping two members of the same type in the struct, such as the two
    // flags, would still compile and set the wrong one.
    return {Kind::file, machine, root, path, std::nullopt, false, std::nullopt, false};
}

DocumentTarget DocumentTarget::workingTree(const QString& root, const QString& path,
                                           std::optional<QString> originalPath, bool untracked,
                                           std::optional<QUuid> machine) {
    return {Kind::workingTree, machine, root, path, std::move(originalPath), untracked, std::nullopt, false};
}

DocumentTarget DocumentTarget::commitFile(const QString& root, const QString& path, CommitReference commit,
                                          std::optional<QString> originalPath, std::optional<QUuid> machine) {
    return {Kind::commitFile, machine, root, path, std::move(originalPath), false, std::move(commit), false};
}

// The path takes part in equality, so one commit asked for with two different paths makes two
// targets, which can stand in two tabs.
DocumentTarget DocumentTarget::commitOf(const QString& root, const QString& path, CommitReference commit,
                                        std::optional<QUuid> machine) {
    return {Kind::commit, machine, root, path, std::nullopt, false, std::move(commit), false};
}

DocumentTarget DocumentTarget::log(const QString& root, const QString& path, bool fileHistory,
                                   std::optional<QUuid> machine) {
    return {Kind::log, machine, root, path, std::nullopt, false, std::nullopt, fileHistory};
}

DocumentTarget DocumentTarget::allChanges(const QString& root, const QString& path, std::optional<QUuid> machine) {
    return {Kind::allChanges, machine, root, path, std::nullopt, false, std::nullopt, false};
}

QString DocumentTarget::absolutePath() const {
    // An empty path gives the root unchanged. Otherwise "/srv" with "a.txt" gives "/srv/a.txt",
    // and the root "/" gives "/a.txt" without a doubled separator.
    if (path.isEmpty()) return root;
    return root.endsWith(u'/') ? root + path : root + u'/' + path;
}

QString DocumentTarget::fileName() const { return lastPathComponent(path); }

size_t qHash(const DocumentTarget& target, size_t seed) {
    // A member added to the target belongs here too: DocumentView::redrawKey tells file targets
    // apart by this hash alone, so a change in a member left out would keep the old view.
    seed = qHashMulti(seed, int(target.kind), target.root, target.path, target.untracked, target.fileHistory);
    return hashOptional(target.commit, hashOptional(target.originalPath, hashOptional(target.machine, seed)));
}

QString lastPathComponent(const QString& path) {
    QStringView trimmed(path);
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    // The loop stops at one character, so "/" and "//" both arrive here as "/"; without this case
    // the slice below would return an empty name.
    if (trimmed == u"/") return QStringLiteral("/");
    // "src/app/" is trimmed to "src/app", the last slash is at 3 and the slice from 4 is "app".
    // Without a slash the index is -1, so the slice starts at 0 and keeps the whole text.
    return trimmed.sliced(trimmed.lastIndexOf(u'/') + 1).toString();
}

QString OpenDocument::title() const {
    const QString name = visibleName(target.fileName());
    switch (target.kind) {
    case DocumentTarget::Kind::file:
    case DocumentTarget::Kind::workingTree: return name;
    case DocumentTarget::Kind::commitFile: return name + QStringLiteral(" (") + shortHash(target.commit) + u')';
    case DocumentTarget::Kind::commit:
        // Both values go into one arg call, which replaces the markers in a single pass, so a
        // subject that itself contains "%1" is shown as written.
        return QCoreApplication::translate("OpenDocument", "Commit %1: %2")
            .arg(shortHash(target.commit), target.commit ? target.commit->subject() : QString());
    case DocumentTarget::Kind::log:
        return target.fileHistory ? QCoreApplication::translate("OpenDocument", "History: %1").arg(name)
                                  : QCoreApplication::translate("OpenDocument", "Git Log");
    case DocumentTarget::Kind::allChanges: return QCoreApplication::translate("OpenDocument", "All Changes");
    }
    return name;
}

std::optional<QString> OpenDocument::fileIconName() const {
    if (target.kind != DocumentTarget::Kind::file) return std::nullopt;
    return target.fileName();
}

QString OpenDocument::symbolName() const {
    switch (target.kind) {
    case DocumentTarget::Kind::workingTree: return QStringLiteral("plusminus");
    case DocumentTarget::Kind::commitFile:
    case DocumentTarget::Kind::commit:
    case DocumentTarget::Kind::log: return QStringLiteral("clock.arrow.circlepath");
    case DocumentTarget::Kind::file: return QStringLiteral("doc");
    case DocumentTarget::Kind::allChanges: return QStringLiteral("list.bullet.rectangle");
    }
    return QStringLiteral("doc");
}

size_t qHash(const OpenDocument& document, size_t seed) {
    // The preview flag counts here as in equality, so pinning a document changes its hash.
    return qHashMulti(seed, document.id, document.workspace, document.target, document.isPreview);
}
