#include "Preferences/ThemeAlerts.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ThemeAlerts {

void confirmDelete(QWidget& window, const QString& name, std::function<void(bool confirmed)> done) {
    const auto tr = [](const char* text) { return QCoreApplication::translate("ThemeAlerts", text); };
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Delete “%1”?").arg(name), tr("This can't be undone."),
                                QMessageBox::NoButton, &window);
    box->setObjectName(QStringLiteral("deleteThemeAlert"));
    box->setText(tr("Delete “%1”?").arg(name));
    box->setInformativeText(tr("This can't be undone."));
    QPushButton* remove = box->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, remove, done = std::move(done)] { done(box->clickedButton() == remove); });
    box->open();
}

}  // namespace ThemeAlerts
