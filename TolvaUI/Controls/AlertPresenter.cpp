/*
 * Turns an Alert into a Qt dialog and the press of a button into one AlertAnswer. The presenter
 * picks a message box or, for an alert with a field, a hand-built dialog; either gets an
 * AlertSession as its child, which holds the callback and the buttons in the alert's order. Escape
 * and the close box are turned into a click on the cancel button, so they take the same path as
 * the mouse. ask() waits for that answer in a local event loop.
 */
#include "TolvaUI/Controls/AlertPresenter.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// The result is an index into `buttons`. For a destructive button followed by a cancel one it is
// 1; two plain buttons give none; a single button gives 0 whatever its role.
std::optional<qsizetype> Alert::cancelButton() const {
    // An alert that only tells something goes away with Escape, as the desktop's do.
    if (buttons.size() == 1) return 0;
    const auto found = std::ranges::find(buttons, AlertButton::Role::cancel, &AlertButton::role);
    if (found == buttons.end()) return std::nullopt;
    return found - buttons.begin();
}

namespace {

// An alert is at least this wide, so a short one keeps the application's name in its title bar.
constexpr int minimumWidth = 300;

// One shown alert: answers once, with the button chosen or -1 when its box goes away
// unanswered. Escape and the close box reach the cancel button or nothing.
// Its meta-object lets withdraw() find the sessions among a window's children, and only them.
class AlertSession final : public QObject {
    Q_OBJECT

public:
    // The filter is in place before `buttons` is filled, so the builder must add every button
    // before the box is shown.
    AlertSession(QWidget& box, const Alert& alert, std::function<void(const AlertAnswer&)> done)
        : QObject(&box), alert(alert), cancel_(alert.cancelButton()), done_(std::move(done)) {
        box.installEventFilter(this);
    }
    // Still holding the callback here means nobody chose: the waiting side hears -1 instead of
    // waiting on. The box is being destroyed by then, so the callback must not reach for it.
    ~AlertSession() override {
        if (done_) std::exchange(done_, {})(AlertAnswer{});
    }

    // The callback is taken out before it is called, so a second answer, or the destructor running
    // during the call, finds nothing left to call.
    void answer(AlertAnswer answer) {
        if (done_) std::exchange(done_, {})(answer);
    }
    // Dropping the callback first keeps the destructor from answering. The box disappears at once
    // but is deleted from the event loop, as the caller may be running inside one of its handlers.
    void withdraw() {
        done_ = {};
        auto* box = static_cast<QWidget*>(parent());
        box->hide();
        box->deleteLater();
    }
    // A copy, because the box outlives the call that showed it; withdraw() finds the session by
    // comparing it.
    const Alert alert;
    // The boxes' buttons in the alert's order.
    QList<QAbstractButton*> buttons;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // After the answer the filter steps aside, otherwise it would refuse the close that ends
        // the dialog.
        if (!done_) return QObject::eventFilter(watched, event);
        // The key is swallowed even without a cancel button, since QDialog would otherwise reject
        // itself on Escape.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            if (cancel_) buttons.at(*cancel_)->click();
            return true;
        }
        if (event->type() == QEvent::Close) {
            event->ignore();
            // Pressed after the close event: a dialog cannot finish inside its own close.
            if (cancel_) QMetaObject::invokeMethod(buttons.at(*cancel_), &QAbstractButton::click, Qt::QueuedConnection);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const std::optional<qsizetype> cancel_;
    std::function<void(const AlertAnswer&)> done_;
};

// Qt lays the buttons out by role, so their order on screen may differ from the alert's. The
// default action shares a role with the plain buttons and is marked separately.
QMessageBox::ButtonRole messageBoxRole(AlertButton::Role role) {
    switch (role) {
    case AlertButton::Role::plain:
    case AlertButton::Role::defaultAction: return QMessageBox::AcceptRole;
    case AlertButton::Role::destructive: return QMessageBox::DestructiveRole;
    case AlertButton::Role::cancel: return QMessageBox::RejectRole;
    }
    return QMessageBox::AcceptRole;
}

QDialog* messageBox(QWidget* window, const Alert& alert, std::function<void(const AlertAnswer&)> done) {
    auto* box = new QMessageBox(window);
    const bool destructive = std::ranges::any_of(
        alert.buttons, [](const AlertButton& button) { return button.role == AlertButton::Role::destructive; });
    box->setIcon(destructive ? QMessageBox::Warning : QMessageBox::NoIcon);
    // Titles and messages carry names from outside: shown as they are, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    // The label exists only once a message that isn't empty has been set, and is found by Qt's
    // internal name for it.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    if (!alert.suppression.isEmpty()) box->setCheckBox(new QCheckBox(alert.suppression));
    auto* session = new AlertSession(*box, alert, std::move(done));
    for (const AlertButton& button : alert.buttons) {
        QPushButton* added = box->addButton(button.title, messageBoxRole(button.role));
        if (button.role == AlertButton::Role::defaultAction) box->setDefaultButton(added);
        session->buttons << added;
    }
    // The box sizes itself to its text alone.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(minimumWidth, 0), grid->rowCount(), 0, 1, grid->columnCount());
    // The index comes from the session's list, not from the place on screen: with Save and Cancel
    // in the alert, Cancel answers 1 wherever the platform puts it.
    QObject::connect(box, &QMessageBox::buttonClicked, session, [box, session](QAbstractButton* clicked) {
        session->answer({session->buttons.indexOf(clicked), box->checkBox() && box->checkBox()->isChecked(), {}});
    });
    return box;
}

QDialog* fieldBox(QWidget* window, const Alert& alert, std::function<void(const AlertAnswer&)> done) {
    auto* dialog = new QDialog(window);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(alert.title, dialog);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    if (!alert.message.isEmpty()) {
        auto* message = new QLabel(alert.message, dialog);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    auto* field = new QLineEdit(alert.fieldText, dialog);
    field->setPlaceholderText(alert.fieldPlaceholder.value_or(QString()));
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* session = new AlertSession(*dialog, alert, std::move(done));
    for (const AlertButton& button : alert.buttons) {
        QPushButton* added =
            buttons->addButton(button.title, button.role == AlertButton::Role::cancel ? QDialogButtonBox::RejectRole
                                                                                      : QDialogButtonBox::AcceptRole);
        if (button.role == AlertButton::Role::defaultAction) added->setDefault(true);
        session->buttons << added;
    }
    layout->addWidget(buttons);
    // The answer goes out before done() closes the dialog. The field's text comes with every
    // button, cancel included, and the result code says nothing about which one it was.
    QObject::connect(buttons, &QDialogButtonBox::clicked, session, [dialog, field, session](QAbstractButton* clicked) {
        session->answer({session->buttons.indexOf(clicked), false, field->text()});
        dialog->done(QDialog::Accepted);
    });
    field->setFocus();
    return dialog;
}

class MessageBoxPresenter final : public AlertPresenter {
public:
    // A placeholder that is set but empty still asks for the field. Both ways of showing return at
    // once, and the answer comes later through `done`.
    void present(QWidget* window, const Alert& alert, std::function<void(const AlertAnswer&)> done) override {
        QDialog* box = alert.fieldPlaceholder ? fieldBox(window, alert, std::move(done))
                                              : messageBox(window, alert, std::move(done));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The box says its title; the title bar, untitled, names the application, as the
        // desktop's own alerts do.
        if (window) {
            box->open();
        } else {
            box->setWindowModality(Qt::ApplicationModal);
            box->show();
        }
    }
    // The search goes through the whole tree, as a session is a child of its box and not of the
    // window. Equal alerts over the window all go; one shown without a window has no parent to be
    // found under.
    void withdraw(QWidget& window, const Alert& alert) override {
        for (AlertSession* session : window.findChildren<AlertSession*>())
            if (session->alert == alert) session->withdraw();
    }
};

// Not owned: a presenter set here must outlive its use, or be replaced before it is destroyed.
AlertPresenter* installed = nullptr;

}  // namespace

AlertPresenter& AlertPresenter::current() {
    static MessageBoxPresenter messageBoxes;
    return installed ? *installed : messageBoxes;
}

void AlertPresenter::setCurrent(AlertPresenter* presenter) { installed = presenter; }

AlertAnswer AlertPresenter::ask(const Alert& alert) {
    std::optional<AlertAnswer> answer;
    QEventLoop loop;
    current().present(nullptr, alert, [&](const AlertAnswer& given) {
        answer = given;
        loop.quit();
    });
    // A presenter may answer inside present(). The quit() would then come before the loop runs and
    // have no effect, and exec() would wait for an answer already given.
    if (!answer) loop.exec(QEventLoop::DialogExec);
    return *answer;
}

#include "AlertPresenter.moc"
