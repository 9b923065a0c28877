/*
 * Asks a question through the installed presenter, or through built-in message boxes when none is
 * set. `present()` returns at once, and the answer arrives later through `done`.
 */
#include "Terminal/TerminalAlert.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

class MessageBoxPresenter final : public AlertPresenter {
public:
    void present(QWidget& window, const TerminalAlert& alert, std::function<void(int)> done) override {
        auto* box = new QMessageBox(&window);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setText(alert.message);
        box->setInformativeText(alert.informativeText);
        QList<QAbstractButton*> buttons;
        for (const QString& title : alert.buttons)
            buttons << box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (!buttons.isEmpty()) box->setDefaultButton(static_cast<QPushButton*>(buttons.first()));
        // `done` gets -1 when the clicked button is not in the list, as when the alert names no
        // buttons and the box supplies its own.
        QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done = std::move(done)](int) {
            done(static_cast<int>(buttons.indexOf(box->clickedButton())));
        });
        box->open();
    }
};

// Borrowed, not owned: whoever sets a presenter keeps it alive until it is replaced.
AlertPresenter* installed = nullptr;

}  // namespace

AlertPresenter& AlertPresenter::current() {
    static MessageBoxPresenter messageBoxes;
    return installed ? *installed : messageBoxes;
}

void AlertPresenter::setCurrent(AlertPresenter* presenter) { installed = presenter; }
