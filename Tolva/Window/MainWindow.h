#pragma once

#include "Platform/SceneStorage.h"

#include <QMainWindow>

// One window of the "main" group, 1280 × 800 by default. With the window's restorable
// values it comes back where it was and as large as it was, as the system restores windows.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("main");
    static constexpr QSize defaultSize{1280, 800};
    static inline const QString frameKey = QStringLiteral("windowFrame");

    // What the window asks of its owner; the one left out lets every close go ahead.
    class Host {
    public:
        virtual ~Host() = default;
        // Asked before the window closes; false keeps it open.
        virtual bool mayClose() { return true; }

        static Host& none();
    };

    // The storage outlives the window's events: it goes with the content. The host outlives
    // the window.
    explicit MainWindow(QWidget* content, Platform::SceneStorage* storage = nullptr, Host& host = Host::none(),
                        QWidget* parent = nullptr);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void keepFrame();

    Platform::SceneStorage* storage_;
    Host& host_;
};
