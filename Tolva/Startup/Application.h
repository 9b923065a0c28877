#pragma once

#include <QApplication>

// The application object. An exception leaving an event handler passes the exception
// hook on its way out.
class Application final : public QApplication {
    Q_OBJECT

public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};
