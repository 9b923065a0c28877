/*
 * Turns a flat list of changed files into the ordered rows of a collapsible tree. rows() sorts the
 * changes into groups, then lists each open group either flat or through a temporary tree of
 * folders that walk() flattens depth first. Nothing is kept between calls: which rows are
 * collapsed comes in as a set of row ids, and the ids are built from group and path, so the same
 * item gets the same id next time.
 */
#include "Files/Changes/ChangeTree.h"

#include "TolvaCore/Git/GitText.h"
#include "TolvaCore/LocalizedText.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace ChangeTree {

namespace {

// The groups appear in the list in this order.
constexpr std::array groups{Group::conflicts, Group::changes, Group::unversioned};

// Compares in Unicode scalar order of the composed form: byte order for plain ASCII names.
QList<uint> scalarKey(const QString& text) { return text.normalized(QString::NormalizationForm_C).toUcs4(); }

QString lastComponent(const QString& path) { return path.section(u'/', -1); }

// Borrows the changes from the caller's vector, so a tree must not outlive the call that builds
// it.
struct Node {
    std::map<QString, std::unique_ptr<Node>> children;
    std::vector<const LocalChange*> files;

    void collectPaths(QStringList& paths) const {
        for (const LocalChange* file : files) paths << file->path;
        for (const auto& [name, child] : children) child->collectPaths(paths);
    }
};

// Appends the rows below a node, folders before files at each level. A collapsed folder still gets
// its row, but the walk doesn't descend into it.
void walk(const Node& node, const QString& parentPath, Group group, int depth, const QSet<QString>& collapsed,
          std::vector<Row>& rows) {
    std::vector<const QString*> names;
    for (const auto& [name, child] : node.children) names.push_back(&name);
    std::sort(names.begin(), names.end(),
              [](const QString* a, const QString* b) { return LocalizedText::standardLess(*a, *b); });
    for (const QString* name : names) {
        const Node* child = node.children.at(*name).get();
        QString shown = *name;
        QString path = parentPath.isEmpty() ? *name : parentPath + u'/' + *name;
        // A folder whose sole content is one other folder is merged with it: with just "a/b/x.txt"
        // and "a/b/y.txt", the loop ends at "b" and one row named "a/b" stands for both levels.
        while (child->files.empty() && child->children.size() == 1) {
            const auto& [only, next] = *child->children.begin();
            shown += u'/' + only;
            path += u'/' + only;
            child = next.get();
        }
        // The group is part of the id, so "src" under changes and "src" under unversioned files
        // collapse independently. For a merged chain the id holds the full path, as in
        // "d:changes:a/b".
        Row row{Folder{shown, path}, depth, {}, QStringLiteral("d:") + rawValue(group) + u':' + path};
        // Filled in even when the folder is collapsed, so that the row still stands for every
        // change beneath it.
        child->collectPaths(row.files);
        const bool isCollapsed = collapsed.contains(row.id);
        rows.push_back(std::move(row));
        if (!isCollapsed) walk(*child, path, group, depth + 1, collapsed, rows);
    }
    // Each name is cut from its path once, not at every comparison.
    std::vector<std::pair<QString, const LocalChange*>> files;
    files.reserve(node.files.size());
    for (const LocalChange* file : node.files) files.emplace_back(lastComponent(file->path), file);
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return LocalizedText::standardLess(a.first, b.first); });
    for (const auto& [name, file] : files)
        rows.push_back({*file, depth, {file->path}, QStringLiteral("f:") + file->path});
}

}  // namespace

QString rawValue(Group group) {
    switch (group) {
    case Group::conflicts: return QStringLiteral("conflicts");
    case Group::changes: return QStringLiteral("changes");
    case Group::unversioned: return QStringLiteral("unversioned");
    }
    return {};
}

Group group(GitFileChange::Kind kind) {
    if (kind == GitFileChange::Kind::conflicted) return Group::conflicts;
    if (kind == GitFileChange::Kind::untracked) return Group::unversioned;
    return Group::changes;
}

QString relativePath(const QString& path, const QString& prefix) {
    return GitText::inProject(path, prefix).value_or(path);
}

std::vector<Row> rows(const std::vector<LocalChange>& changes, bool groupsByFolder, const QSet<QString>& collapsed,
                      const QString& prefix) {
    std::vector<Row> result;
    for (const Group each : groups) {
        std::vector<const LocalChange*> members;
        for (const LocalChange& change : changes)
            if (group(change.kind) == each) members.push_back(&change);
        if (members.empty()) continue;
        Row header{each, 0, {}, QStringLiteral("g:") + rawValue(each)};
        for (const LocalChange* member : members) header.files << member->path;
        // Looked up before the header is moved into the result, which leaves its id unusable.
        const bool isCollapsed = collapsed.contains(header.id);
        result.push_back(std::move(header));
        if (isCollapsed) continue;
        if (!groupsByFolder) {
            std::vector<std::pair<QList<uint>, const LocalChange*>> keyed;
            keyed.reserve(members.size());
            for (const LocalChange* member : members)
                keyed.emplace_back(scalarKey(relativePath(member->path, prefix)), member);
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [key, member] : keyed)
                result.push_back({*member, 1, {member->path}, QStringLiteral("f:") + member->path});
            continue;
        }
        Node root;
        for (const LocalChange* member : members) {
            const QStringList components = relativePath(member->path, prefix).split(u'/', Qt::SkipEmptyParts);
            Node* node = &root;
            // The last component is the file's name and gets no node: "src/ui/a.cpp" creates "src"
            // and "ui", and the change is attached to "ui".
            for (qsizetype i = 0; i + 1 < components.size(); ++i) {
                auto& child = node->children[components[i]];
                if (!child) child = std::make_unique<Node>();
                node = child.get();
            }
            node->files.push_back(member);
        }
        walk(root, QString(), each, 1, collapsed, result);
    }
    return result;
}

}  // namespace ChangeTree
