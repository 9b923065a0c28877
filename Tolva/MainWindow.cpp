#include "Tolva/MainWindow.h"

#include <QCloseEvent>

MainWindow::MainWindow(QWidget* content, QWidget* parent) : QMainWindow(parent) {
    setObjectName(windowID);
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(content);
    resize(defaultSize);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit closed();
}
