#include "Tolva/SettingsWindow.h"

#include "Preferences/PreferencesView.h"

#include <QVBoxLayout>

SettingsWindow::SettingsWindow(PreferencesView* content, QWidget* parent) : QWidget(parent, Qt::Window), content_(content) {
    setObjectName(windowID);
    setWindowTitle(tr("Settings"));
    setMinimumSize(minimumSize);
    resize(defaultSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}
