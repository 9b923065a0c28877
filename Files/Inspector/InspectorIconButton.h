#pragma once

#include <QString>

#include <functional>

class QuietIconButton;
class QWidget;

// The inspector's square icon button: the symbol in a 22-point quiet button whose tooltip and
// accessible name are the title, running the action when clicked.
namespace InspectorIconButton {

inline constexpr int side = 22;

QuietIconButton* make(const QString& title, const QString& systemImage, std::function<void()> action,
                      QWidget* parent = nullptr);

}  // namespace InspectorIconButton
