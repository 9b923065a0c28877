#pragma once

#include <QString>

#include <functional>

class QuietIconButton;
class QWidget;

// The square icon button of the side panel: a symbol in a quiet button 22 across, whose tooltip
// and accessible name are its title, running its action, when it has one, when clicked.
namespace InspectorIconButton {

inline constexpr int side = 22;

QuietIconButton* make(const QString& title, const QString& symbol, std::function<void()> action,
                      QWidget* parent = nullptr);

}  // namespace InspectorIconButton
