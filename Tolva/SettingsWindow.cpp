#include "Tolva/SettingsWindow.h"

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(windowID);
    setWindowTitle(tr("Settings"));
    resize(defaultSize);
}
