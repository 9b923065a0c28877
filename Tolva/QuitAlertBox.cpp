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

QuitAlert::Answer presentQuitAlert(const QuitAlert& alert) {
    if (scripted()) return scripted()(alert);
    QMessageBox box(QMessageBox::Warning, QString(), alert.message);
    box.setInformativeText(alert.informativeText);
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons) buttons << box.addButton(title, QMessageBox::AcceptRole);
    if (!buttons.isEmpty()) box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    if (buttons.size() > 1) box.setEscapeButton(buttons.last());
    if (!alert.suppression.isEmpty()) box.setCheckBox(new QCheckBox(alert.suppression));
    box.exec();
    return {int(buttons.indexOf(box.clickedButton())), box.checkBox() && box.checkBox()->isChecked()};
}
