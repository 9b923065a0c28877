#include "Tolva/Commands/MenuBar.h"

#include "Platform/Desktop/FocusedValues.h"
#include "Platform/Desktop/KeyEquivalents.h"
#include "Terminal/Surface/TerminalSurfaceView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace {

// Titles come as they are shown: a "&" in one is a character, not a mnemonic.
QString plain(const QString& title) { return QString(title).replace(u'&', QStringLiteral("&&")); }

// The title with its first letter that no other menu of the bar answers to with Alt.
QString withMnemonic(const QString& title, const QMenuBar& bar) {
    QList<QKeySequence> taken;
    for (const QAction* menu : bar.actions()) taken << QKeySequence::mnemonic(menu->text());
    const QString escaped = plain(title);
    for (qsizetype at = 0; at < escaped.size(); ++at) {
        if (!escaped[at].isLetter()) continue;
        const QString marked = escaped.left(at) + u'&' + escaped.mid(at);
        if (!taken.contains(QKeySequence::mnemonic(marked))) return marked;
    }
    return escaped;
}

// A menu bar or an open menu, which takes the focus while it is used from the keyboard.
bool isMenus(const QWidget* widget) {
    return qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget->window());
}

// The widget that had the focus before the menus took it.
QPointer<QWidget>& beforeMenus() {
    static QPointer<QWidget> widget;
    return widget;
}

}  // namespace

MenuBar::MenuBar(QMenuBar& bar, QObject* parent) : QObject(parent), bar_(bar) {
    // F10 opens the first menu, as in the desktop's other programs; a terminal keeps the key for
    // its program (TerminalSurfaceView::takesShortcut).
    auto* opening = new QShortcut(QKeySequence(Qt::Key_F10), &bar_, nullptr, nullptr, Qt::WindowShortcut);
    connect(opening, &QShortcut::activated, this, [this] {
        for (QAction* menu : bar_.actions()) {
            if (!menu->isVisible() || !menu->isEnabled()) continue;
            bar_.setActiveAction(menu);
            return;
        }
    });
    connect(&Platform::FocusedValues::shared(), &Platform::FocusedValues::changed, this,
            qOverload<>(&MenuBar::refresh));
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now && isMenus(now) && old && !isMenus(old)) beforeMenus() = old;
        refresh();
    });
}

QMenu* MenuBar::addMenu(const QString& title, QList<Source> groups) {
    QMenu* menu = bar_.addMenu(withMnemonic(title, bar_));
    const int index = int(menus_.size());
    menus_.append({menu, std::move(groups), {}, {}, {}, false});
    connect(menu, &QMenu::aboutToShow, this, [this, index] {
        menus_[index].altHeld = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
        refresh(menus_[index]);
    });
    connect(menu, &QMenu::aboutToHide, this, [this, index] { setAltHeld(menus_[index], false); });
    menu->installEventFilter(this);
    refresh(menus_[index]);
    return menu;
}

QWidget* MenuBar::focusedWidget() {
    QWidget* focused = QApplication::focusWidget();
    QWidget* before = beforeMenus();
    return focused && before && isMenus(focused) ? before : focused;
}

bool MenuBar::terminalHasFocus() { return qobject_cast<TerminalSurfaceView*>(focusedWidget()) != nullptr; }

MenuGroup MenuBar::items(const Menu& menu) const {
    MenuGroup all;
    for (const Source& group : menu.groups) all += group();
    return all;
}

void MenuBar::refresh() {
    for (Menu& menu : menus_) refresh(menu);
}

void MenuBar::refresh(Menu& menu) {
    if (!menu.menu) return;
    const MenuGroup current = items(menu);
    QStringList ids;
    for (const MenuItem& item : current) ids << item.id;
    if (ids != menu.ids) {
        // The items changed (workspaces come and go): make the actions again.
        menu.menu->clear();
        menu.actions.clear();
        qDeleteAll(std::exchange(menu.hiddenKeys, {}));
        const int index = int(&menu - menus_.data());
        for (const MenuItem& item : current) {
            if (item.isSeparator()) {
                menu.actions << menu.menu->addSeparator();
                menu.hiddenKeys << nullptr;
                continue;
            }
            QAction* action = menu.menu->addAction(QString());
            const auto chosen = [this, index, id = item.id] { run(index, id); };
            connect(action, &QAction::triggered, this, chosen);
            menu.actions << action;
            QAction* keys = nullptr;
            if (item.isAlternate) {
                // A hidden action answers no key.
                keys = new QAction(menu.menu);
                bar_.window()->addAction(keys);
                connect(keys, &QAction::triggered, this, chosen);
            }
            menu.hiddenKeys << keys;
        }
        menu.ids = ids;
    }
    const bool inTerminal = terminalHasFocus();
    for (qsizetype position = 0; position < current.size(); ++position) {
        const MenuItem& item = current[position];
        if (item.isSeparator()) continue;
        QAction* action = menu.actions[position];
        const QKeySequence key = item.key.isEmpty() ? QKeySequence()
                                 : inTerminal       ? Platform::KeyEquivalents::terminal(item.key)
                                                    : Platform::KeyEquivalents::standard(item.key);
        action->setText(plain(item.title));
        action->setCheckable(item.checked.has_value());
        action->setChecked(item.checked.value_or(false));
        action->setShortcut(key);
        const bool alternateFollows = position + 1 < current.size() && current[position + 1].isAlternate;
        const bool shown = item.isAlternate ? menu.altHeld : !(alternateFollows && menu.altHeld);
        action->setVisible(shown);
        action->setEnabled(item.enabled);
        if (QAction* keys = menu.hiddenKeys[position]) {
            keys->setShortcut(key);
            keys->setEnabled(item.enabled && !shown);
        }
    }
}

void MenuBar::setAltHeld(Menu& menu, bool held) {
    if (menu.altHeld == held) return;
    menu.altHeld = held;
    refresh(menu);
}

bool MenuBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Alt) return false;
    for (Menu& menu : menus_)
        if (menu.menu == watched) setAltHeld(menu, event->type() == QEvent::KeyPress);
    // Alt alone would leave the menu for the bar's keyboard navigation.
    return true;
}

void MenuBar::run(int menuIndex, const QString& id) {
    // The values are read again at the moment of choosing.
    const MenuGroup current = items(menus_[menuIndex]);
    for (const MenuItem& item : current)
        if (item.id == id && item.enabled && item.action) {
            item.action();
            break;
        }
    // Queued: the action may have closed this window.
    QMetaObject::invokeMethod(this, qOverload<>(&MenuBar::refresh), Qt::QueuedConnection);
}
