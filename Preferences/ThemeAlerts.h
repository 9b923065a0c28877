#pragma once

#include <QString>

#include <functional>

class QWidget;

// The confirmations of the theme views, in one place.
namespace ThemeAlerts {

// "Delete “name”?" with a destructive "Delete"; `done` learns whether it was chosen.
void confirmDelete(QWidget& window, const QString& name, std::function<void(bool confirmed)> done);

}  // namespace ThemeAlerts
