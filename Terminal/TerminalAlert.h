#pragma once

// The confirmations terminals ask, and the one presenter that shows them as window-modal
// message boxes (tests put a scripted presenter in its place).

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct TerminalAlert {
    QString message;
    QString informativeText;
    // The first one allows.
    QStringList buttons;
    bool operator==(const TerminalAlert&) const = default;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert over `window` and calls `done` with the index of the chosen button.
    virtual void present(QWidget& window, const TerminalAlert& alert, std::function<void(int button)> done) = 0;

    // The presenter in use: window-modal message boxes unless a test set its own.
    static AlertPresenter& current();
    // Null restores the message boxes.
    static void setCurrent(AlertPresenter* presenter);
};
