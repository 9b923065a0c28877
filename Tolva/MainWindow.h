#pragma once

#include <QMainWindow>

#include <functional>

// One window of the "main" group, 1280 × 800 by default.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("main");
    static constexpr QSize defaultSize{1280, 800};

    explicit MainWindow(QWidget* content, QWidget* parent = nullptr);

    // Asked before the window closes; false keeps it open.
    std::function<bool()> mayClose;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};
