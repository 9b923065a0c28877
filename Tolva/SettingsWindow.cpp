/*
 * Hosts the preferences view in a window of its own and closes it from the keyboard.
 */
#include "Tolva/SettingsWindow.h"

#include "Platform/Desktop/KeyEquivalents.h"
#include "Preferences/PreferencesView.h"

#include <QKeyEvent>
#include <QShortcut>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(PreferencesView* content, QWidget* parent)
    : QWidget(parent, Qt::Window), content_(content) {
    setObjectName(windowID);
    setWindowTitle(tr("Settings"));
    setMinimumSize(minimumSize);
    resize(defaultSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to the layout makes this window its parent, so it is deleted with the
    // window.
    layout->addWidget(content);
    // The main window's ⌘W closes a tab; here it closes the window, as in any other.
    new QShortcut(Platform::KeyEquivalents::standard(u"⌘W"), this, this, &QWidget::close);
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    // Key presses arrive here only after the focused child has ignored them, so a field can use
    // Escape first.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
