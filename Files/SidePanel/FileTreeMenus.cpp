/*
 * Builds the tree's context menus as lists of entries, then turns such a list into a QMenu. A
 * click on a row first settles which nodes it acts on, and their number picks the menu for several
 * items or for one. Whether the model polls for changes decides between entries for another
 * machine, with downloads and a confirmed deletion, and local ones, with the Trash. The entries
 * hold the model by reference, so it must outlive the menu, while nodes, paths and callbacks are
 * copied into them.
 */
#include "Files/SidePanel/FileTreeMenus.h"

#include "Files/FileTree/FileTransferBar.h"
#include "Files/FileTree/FileTreeModel.h"
#include "TolvaUI/ShowInFiles.h"
#include "TolvaUI/DesktopWords.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>

namespace FileTreeMenus {

namespace {

QStringList joined(const QList<FileNode>& nodes, const std::function<QString(const FileNode&)>& text) {
    QStringList lines;
    for (const FileNode& node : nodes) lines.append(text(node));
    return lines;
}

MenuEntry refresh(FileTreeModel& model) {
    return {QObject::tr("Refresh"), [&model] { model.reloadLoadedFolders(); }};
}

}  // namespace

QList<FileNode> targets(const FileNode& node, const Context& context) {
    // A row outside the selection is acted on alone, and the selection is left out of it.
    if (!context.selection.contains(node.path) || context.selection.size() < 2) return {node};
    QList<FileNode> selected;
    // Walking the listed nodes gives row order and drops selected paths that are no longer listed.
    for (const FileNode& listed : context.listed)
        if (context.selection.contains(listed.path)) selected.append(listed);
    // Those inside another selected folder go; the rest keep their row order.
    const QList<FileNode> outermost = FileTreeModel::transferItems(selected);
    // With a folder and one of its files selected, just the folder stays. The result can thus be a
    // single node although two paths were selected, which is why rowMenu goes by the size of this
    // list.
    selected.removeIf([&outermost](const FileNode& node) { return !outermost.contains(node); });
    return selected;
}

QList<MenuEntry> rowMenu(const FileNode& node, const Context& context) {
    FileTreeModel& model = context.model;
    const FileActions& actions = context.actions;
    const bool isRemote = model.pollsForChanges();
    // Read once, while the menu is built: a transfer that starts or ends with the menu open
    // doesn't change which entries are enabled.
    const bool transferring = model.isTransferring();
    const QList<FileNode> chosen = targets(node, context);
    QList<MenuEntry> entries;
    if (chosen.size() >= 2) {
        const QString count = QString::number(chosen.size());
        if (isRemote) {
            entries.append({QObject::tr("Download ") + count + QObject::tr(" Items…"),
                            [&model, chosen] { FileTransferBar::chooseDownloadFolder(chosen, model); }, !transferring});
            entries.append(MenuEntry::divider());
        }
        // Both lists of paths are worked out now and captured as text, so the copied paths are
        // those of the moment the menu was built.
        const QStringList absolute =
            joined(chosen, [&model](const FileNode& each) { return model.absolutePath(each.path); });
        const QStringList relative = joined(chosen, [](const FileNode& each) { return each.path; });
        entries.append({QObject::tr("Copy Paths"), [absolute] { copy(absolute.join(u'\n')); }});
        entries.append({QObject::tr("Copy Relative Paths"), [relative] { copy(relative.join(u'\n')); }});
        entries.append(MenuEntry::divider());
        // The callback is copied out of the context, since the entry may run after the context is
        // gone. Removal to the Trash goes straight to the model without a question.
        if (isRemote)
            entries.append({QObject::tr("Delete ") + count + QObject::tr(" Items…"),
                            [confirm = context.confirmDeletion, chosen] { confirm(chosen); }});
        else
            entries.append({QObject::tr("Move ") + count + QObject::tr(" Items to Trash"),
                            [&model, chosen] { model.remove(chosen); }});
        entries.append(MenuEntry::divider());
        entries.append(refresh(model));
        return entries;
    }
    const QString absolute = model.absolutePath(node.path);
    // The callback may be empty, and calling an empty std::function throws, so the entry is left
    // out without one.
    if (node.isDirectory && actions.newTerminal)
        entries.append({QObject::tr("New Terminal Here"), [open = actions.newTerminal, absolute] { open(absolute); }});
    if (!node.isDirectory) entries.append({QObject::tr("Open"), [open = actions.open, node] { open(node); }});
    // The test for another machine comes first: the path then belongs to that machine, and looking
    // it up on this one would say nothing about it.
    if (!isRemote && QFileInfo::exists(absolute))
        entries.append({DesktopWords::showInFiles(), [absolute] { ShowInFiles::reveal(absolute); }});
    if (actions.showHistory)
        entries.append(
            {QObject::tr("Show History"), [show = actions.showHistory, node] { show(node.path, node.isDirectory); }});
    entries.append(MenuEntry::divider());
    // On a file, new entries are created beside it, in its parent folder; on a folder, inside it.
    const QString folder = node.isDirectory ? node.path : TreePath::parent(node.path);
    entries.append({QObject::tr("New File…"), [&model, folder] { model.beginCreate(folder, false); }});
    entries.append({QObject::tr("New Folder…"), [&model, folder] { model.beginCreate(folder, true); }});
    if (node.isDirectory)
        entries.append({QObject::tr("Upload Files…"),
                        [&model, path = node.path] { FileTransferBar::chooseUpload(path, model); }, !transferring});
    if (isRemote)
        entries.append({QObject::tr("Download…"),
                        [&model, node] { FileTransferBar::chooseDownloadDestination(node, model); }, !transferring});
    entries.append(MenuEntry::divider());
    entries.append({QObject::tr("Copy Path"), [absolute] { copy(absolute); }});
    entries.append({QObject::tr("Copy Relative Path"), [path = node.path] { copy(path); }});
    entries.append(MenuEntry::divider());
    entries.append({QObject::tr("Rename…"), [&model, node] { model.beginRename(node); }});
    if (isRemote)
        entries.append({QObject::tr("Delete…"), [confirm = context.confirmDeletion, node] { confirm({node}); }});
    else
        entries.append({QObject::tr("Move to Trash"), [&model, node] { model.remove({node}); }});
    entries.append(MenuEntry::divider());
    entries.append(refresh(model));
    return entries;
}

QList<MenuEntry> emptyAreaMenu(const Context& context) {
    FileTreeModel& model = context.model;
    // An empty path stands for the top of the tree, where a new entry's row gets depth 0.
    return {{QObject::tr("New File…"), [&model] { model.beginCreate(QString(), false); }},
            {QObject::tr("New Folder…"), [&model] { model.beginCreate(QString(), true); }},
            {QObject::tr("Upload Files…"), [&model] { FileTransferBar::chooseUpload(QString(), model); },
             !model.isTransferring()},
            MenuEntry::divider(),
            refresh(model)};
}

QString deletionTitle(const QList<FileNode>& nodes) {
    if (nodes.size() == 1) return QObject::tr("Permanently delete “") + nodes.first().name + QObject::tr("”?");
    return QObject::tr("Permanently delete ") + QString::number(nodes.size()) + QObject::tr(" items?");
}

QString deletionMessage(const QList<FileNode>& nodes) {
    // Any count but one takes the plural text, so first() is reached only with exactly one node in
    // the list.
    if (nodes.size() != 1)
        return QObject::tr(
            "They will be deleted on the machine, folders with everything in them. This can't be undone.");
    if (nodes.first().isDirectory)
        return QObject::tr("The folder and everything in it will be deleted on the machine. This can't be undone.");
    return QObject::tr("The file will be deleted on the machine. This can't be undone.");
}

void copy(const QString& text) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QMenu* makeMenu(const QList<MenuEntry>& entries, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The menu deletes itself once closed, so a caller must not keep the pointer beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry& entry : entries) {
        if (entry.isDivider()) {
            menu->addSeparator();
            // Dividers carry no action, so they must be skipped before the connection below, which
            // would otherwise hold an empty function.
            continue;
        }
        QAction* action = menu->addAction(entry.title);
        action->setEnabled(entry.isEnabled);
        // The action is copied into the connection, so the list of entries may go away while the
        // menu is open. With the menu as context, the connection ends when the menu does.
        QObject::connect(action, &QAction::triggered, menu, entry.action);
    }
    return menu;
}

}  // namespace FileTreeMenus
