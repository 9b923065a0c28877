#pragma once

#include <QString>

#include <functional>
#include <vector>

class ComposerSymbol;
class QMenu;
class QWidget;

// What the composer's menu chips share.
namespace ComposerMenus {

struct Item {
    QString title;
    QString symbol;  // none for a text-only item
    bool checked = false;
    bool enabled = true;
    std::function<void()> pick;
};

// An inline picker: a titled section of checkable items, at most one of them checked.
void addPicker(QMenu& menu, const QString& title, const std::vector<Item>& items);
// Pops the menu up under the chip.
void open(QMenu& menu, QWidget& chip);
// The small bold chevron that ends a menu chip's label, in the chip's colour.
ComposerSymbol* chevron();

}  // namespace ComposerMenus
