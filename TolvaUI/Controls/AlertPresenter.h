#pragma once

// The one way the application asks something in an alert: a message box over a window
// (window-modal) or over the whole application, each button with its role. Escape and
// the close box press the cancel button, or the only button; any other alert stays up
// until a button is chosen. Tests put a scripted presenter in place of the boxes.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

struct AlertButton {
    enum class Role { plain, defaultAction, destructive, cancel };
    QString title;
    Role role = Role::plain;
    bool operator==(const AlertButton&) const = default;
};

struct Alert {
    QString title;
    QString message = {};  // empty: none
    QList<AlertButton> buttons = {};
    // The title of a check box under the message; empty: none.
    QString suppression = {};
    // A text field holding `fieldText`, with this placeholder; none: no field.
    std::optional<QString> fieldPlaceholder = std::nullopt;
    QString fieldText = {};
    bool operator==(const Alert&) const = default;

    // The button Escape and the close box press: the cancel button, or the only one.
    std::optional<qsizetype> cancelButton() const;
};

struct AlertAnswer {
    // The button chosen; -1 when the alert went away without one (its window was destroyed).
    qsizetype button = -1;
    bool suppressed = false;  // the check box, when there is one
    QString fieldText = {};   // the field, when there is one
    bool operator==(const AlertAnswer&) const = default;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert, window-modal over `window` or application-modal without one, and
    // calls `done` once with the answer.
    virtual void present(QWidget* window, const Alert& alert, std::function<void(const AlertAnswer&)> done) = 0;
    // Takes the alert away from over `window` while it is still up there, its state gone;
    // its `done` hears nothing more.
    virtual void withdraw(QWidget& window, const Alert& alert) = 0;

    // The presenter in use: message boxes unless a test set its own.
    static AlertPresenter& current();
    // Null restores the message boxes.
    static void setCurrent(AlertPresenter* presenter);
    // Application-modal, waiting in a local event loop for the answer.
    static AlertAnswer ask(const Alert& alert);
};
