#include "Projects/Sidebar/SidebarDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

void fillSidebarMenu(QMenu& menu, const SidebarMenu& entries,
                     const std::function<void(const SidebarCommand&)>& perform,
                     const std::function<bool(const SidebarCommand&)>& canPerform) {
    for (const SidebarMenuEntry& entry : entries) {
        if (entry.isDivider()) {
            menu.addSeparator();
        } else if (!entry.submenu.isEmpty()) {
            fillSidebarMenu(*menu.addMenu(entry.title), entry.submenu, perform, canPerform);
        } else {
            QAction* action = menu.addAction(entry.title);
            action->setEnabled(entry.command && canPerform(*entry.command));
            if (entry.command)
                QObject::connect(action, &QAction::triggered, &menu, [perform, command = *entry.command] { perform(command); });
        }
    }
}

namespace {

QMessageBox::ButtonRole messageBoxRole(SidebarAlert::Button::Role role) {
    switch (role) {
    case SidebarAlert::Button::Role::plain: return QMessageBox::AcceptRole;
    case SidebarAlert::Button::Role::destructive: return QMessageBox::DestructiveRole;
    case SidebarAlert::Button::Role::cancel: return QMessageBox::RejectRole;
    }
    return QMessageBox::AcceptRole;
}

}  // namespace

QMessageBox* presentSidebarAlert(QWidget* parent, const SidebarAlert& alert, std::function<void(qsizetype button)> chosen) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    const bool destructive = std::ranges::any_of(
        alert.buttons, [](const SidebarAlert::Button& button) { return button.role == SidebarAlert::Button::Role::destructive; });
    box->setIcon(destructive ? QMessageBox::Warning : QMessageBox::Information);
    box->setWindowTitle(alert.title);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    QList<QAbstractButton*> buttons;
    for (const SidebarAlert::Button& button : alert.buttons) {
        QPushButton* added = box->addButton(button.title, messageBoxRole(button.role));
        if (button.role == SidebarAlert::Button::Role::cancel) box->setEscapeButton(added);
        buttons.append(added);
    }
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, chosen = std::move(chosen)](QAbstractButton* clicked) {
        if (const qsizetype index = buttons.indexOf(clicked); index >= 0 && chosen) chosen(index);
    });
    box->open();
    return box;
}

QDialog* presentSidebarRename(QWidget* parent, const SidebarAlert& alert, const QString& draft,
                              std::function<void(const QString& name)> renamed) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(alert.title);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(alert.title, dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* message = new QLabel(alert.message, dialog);
    message->setWordWrap(true);
    auto* field = new QLineEdit(draft, dialog);
    field->setPlaceholderText(alert.fieldPlaceholder.value_or(QString()));
    field->selectAll();
    auto* buttons = new QDialogButtonBox(dialog);
    for (const SidebarAlert::Button& button : alert.buttons)
        buttons->addButton(button.title, button.role == SidebarAlert::Button::Role::cancel ? QDialogButtonBox::RejectRole
                                                                                          : QDialogButtonBox::AcceptRole);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(field);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::accepted, dialog, [field, renamed = std::move(renamed)] { renamed(field->text()); });
    dialog->open();
    field->setFocus();
    return dialog;
}
