#include "Tolva/QuitAlertBox.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace {

QuitAlertPresenter& scripted() {
    static QuitAlertPresenter presenter;
    return presenter;
}

}  // namespace

void setQuitAlertPresenter(QuitAlertPresenter presenter) {
    scripted() = std::move(presenter);
}

std::unique_ptr<QMessageBox> makeQuitAlertBox(const QuitAlert& alert) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString(), alert.message);
    box->setInformativeText(alert.informativeText);
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons) buttons << box->addButton(title, QMessageBox::AcceptRole);
    if (!buttons.isEmpty()) box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    if (buttons.size() > 1) box->setEscapeButton(buttons.last());
    if (!alert.suppression.isEmpty()) box->setCheckBox(new QCheckBox(alert.suppression));
    return box;
}

QuitAlert::Answer presentQuitAlert(const QuitAlert& alert) {
    if (scripted()) return scripted()(alert);
    const auto box = makeQuitAlertBox(alert);
    box->exec();
    // Titles are unique within an alert.
    const QAbstractButton* clicked = box->clickedButton();
    return {clicked ? int(alert.buttons.indexOf(clicked->text())) : -1,
            box->checkBox() && box->checkBox()->isChecked()};
}
