#pragma once

#include "Tolva/Commands/MenuItem.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

// Fills a window's menu bar from command sets and keeps it current: titles, enabled states
// and check marks are worked out again when a menu opens and whenever a focused value
// changes, and the keys follow the focus (the terminal set while a terminal has it). An
// alternate item takes the place of the one before it while Alt is held in its open menu.
class MenuBar : public QObject {
    Q_OBJECT
public:
    using Source = std::function<MenuGroup()>;

    explicit MenuBar(QMenuBar& bar, QObject* parent = nullptr);

    // A menu made of the groups, in order.
    QMenu* addMenu(const QString& title, QList<Source> groups);
    void refresh();

    // The widget the menus act on: the focused one, or the one that had the focus before the
    // menus took it to be used from the keyboard (Alt and a menu's letter).
    static QWidget* focusedWidget();
    // Whether that widget is a terminal, which keeps plain Ctrl and Ctrl+Alt keys.
    static bool terminalHasFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Menu {
        QPointer<QMenu> menu;
        QList<Source> groups;
        QList<QAction*> actions;
        QStringList ids;
        // For each alternate, an action of the window that keeps its key while it is hidden.
        QList<QAction*> hiddenKeys;
        bool altHeld = false;
    };
    void setAltHeld(Menu& menu, bool held);
    MenuGroup items(const Menu& menu) const;
    void refresh(Menu& menu);
    void run(int menuIndex, const QString& id);

    QMenuBar& bar_;
    QList<Menu> menus_;
};
