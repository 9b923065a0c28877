#pragma once

#include "Files/FileTree/FileNode.h"
#include "Files/SidePanel/FileActions.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class FileTreeModel;
class QMenu;
class QWidget;

// One line of a context menu; a line without a title is a divider.
struct MenuEntry {
    QString title;
    std::function<void()> action;
    bool isEnabled = true;
    bool isDivider() const { return title.isEmpty(); }
    static MenuEntry divider() { return {}; }
};

// Menus built as data, so tests read them and the view only puts them in a QMenu.
// Another machine has no Trash, hence the question before deleting there.
namespace FileTreeMenus {

struct Context {
    FileTreeModel& model;
    const FileActions& actions;
    QSet<QString> selection;
    QList<FileNode> listed;  // in row order
    // Asks before deleting on another machine.
    std::function<void(QList<FileNode>)> confirmDeletion;
};

// Entries inside another target are left out, so a folder and its files aren't acted on twice.
QList<FileNode> targets(const FileNode& node, const Context& context);
QList<MenuEntry> rowMenu(const FileNode& node, const Context& context);
QList<MenuEntry> emptyAreaMenu(const Context& context);

QString deletionTitle(const QList<FileNode>& nodes);
QString deletionMessage(const QList<FileNode>& nodes);

// Clears the clipboard, then puts the text on it.
void copy(const QString& text);
QMenu* makeMenu(const QList<MenuEntry>& entries, QWidget* parent);

}  // namespace FileTreeMenus
