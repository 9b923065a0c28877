/*
 * Asks its host before closing and keeps its geometry in the scene storage, from which a later
 * window with the same storage takes its place and size.
 */
#include "Tolva/Window/MainWindow.h"

#include <QCloseEvent>

MainWindow::Host& MainWindow::Host::none() {
    // Made at first use and kept until the program exits, so windows can hold a reference to it.
    static Host host;
    return host;
}

MainWindow::MainWindow(QWidget* content, Platform::SceneStorage* storage, Host& host, QWidget* parent)
    : QMainWindow(parent), storage_(storage), host_(host) {
    setObjectName(windowID);
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(content);
    // Set first, so it remains when there is no stored frame or the stored one can't be restored.
    resize(defaultSize);
    if (const auto frame = storage_ ? storage_->value(frameKey) : std::nullopt)
        restoreGeometry(QByteArray::fromBase64(frame->toLatin1()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!host_.mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    keepFrame();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    keepFrame();
}

// Kept in memory at every step; the storage writes the last of them a moment later.
void MainWindow::keepFrame() {
    // A hidden window is skipped, so geometry changes before it is shown don't overwrite the
    // stored frame.
    if (storage_ && isVisible()) storage_->setValue(frameKey, QString::fromLatin1(saveGeometry().toBase64()));
}
