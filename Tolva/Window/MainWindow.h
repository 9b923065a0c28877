#pragma once

#include "Platform/SceneStorage.h"

#include <QMainWindow>

#include <functional>

// One window of the "main" group, 1280 × 800 by default. With the window's restorable
// values it comes back where it was and as large as it was, as the system restores windows.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("main");
    static constexpr QSize defaultSize{1280, 800};
    static inline const QString frameKey = QStringLiteral("windowFrame");

    // The storage outlives the window's events: it goes with the content.
    explicit MainWindow(QWidget* content, Platform::SceneStorage* storage = nullptr, QWidget* parent = nullptr);

    // Asked before the window closes; false keeps it open.
    std::function<bool()> mayClose;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void keepFrame();

    Platform::SceneStorage* storage_;
};
