#pragma once

#include <QMainWindow>

// One window of the "main" group, 1280 × 800 by default.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString windowID = QStringLiteral("main");
    static constexpr QSize defaultSize{1280, 800};

    explicit MainWindow(QWidget* content, QWidget* parent = nullptr);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};
