/*
 * Fills a menu with titled sections of checkable choices and pops it up at the lower edge of a
 * chip. A menu can take several addPicker() calls before open(), and a chosen item reports back
 * through its own pick callback.
 */
#include "TolvaUI/Composer/ComposerMenus.h"

#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Composer/ComposerChip.h"
#include "TolvaUI/Composer/ComposerStyle.h"

#include <QActionGroup>
#include <QMenu>
#include <QPixmap>

namespace ComposerMenus {

namespace {
constexpr int iconSide = 16;
}  // namespace

void addPicker(QMenu& menu, const QString& title, const std::vector<Item>& items) {
    menu.addSection(title);
    // Each call makes its own group, so sections in one menu keep separate check marks; the menu
    // owns it.
    auto* group = new QActionGroup(&menu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    const QColor ink = menu.palette().color(QPalette::Text);
    for (const Item& item : items) {
        QAction* action = menu.addAction(item.title);
        if (!item.symbol.isEmpty())
            action->setIcon(QPixmap::fromImage(Platform::SymbolImage::render(item.symbol, {iconSide, iconSide}, ink)));
        action->setCheckable(true);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
        group->addAction(action);
        // Choosing the item already checked triggers it too, so pick must bear being called
        // without a change.
        QObject::connect(action, &QAction::triggered, &menu, item.pick);
    }
}

void open(QMenu& menu, QWidget& chip) { menu.popup(chip.mapToGlobal(QPoint(0, chip.height()))); }

ComposerSymbol* chevron() {
    return new ComposerSymbol(QStringLiteral("chevron.down"), ComposerStyle::Chip::chevronSize);
}

}  // namespace ComposerMenus
