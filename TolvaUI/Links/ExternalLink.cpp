#include "TolvaUI/Links/ExternalLink.h"

#include "TolvaUI/Style.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ExternalLink {

namespace {

QString fullText(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

bool showsSheet(const QWidget* window) {
    for (const QObject* child : window->children()) {
        const auto* dialog = qobject_cast<const QDialog*>(child);
        if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) return true;
    }
    return false;
}

}  // namespace

QString shownText(const QUrl& url) {
    const QString text = fullText(url);
    if (text.size() <= Style::Links::shownCharacters) return text;
    return text.left(Style::Links::shownCharacters) + QStringLiteral("…");
}

void confirm(const QUrl& url, QWidget* window) {
    if (!window) window = QApplication::activeWindow();
    const bool asSheet = window && !showsSheet(window);
    auto* box = new QMessageBox(asSheet ? window : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(QCoreApplication::translate("ExternalLink", "Open External Link?"));
    box->setInformativeText(shownText(url));
    QPushButton* open = box->addButton(QCoreApplication::translate("ExternalLink", "Open"), QMessageBox::AcceptRole);
    QPushButton* copy = box->addButton(QCoreApplication::translate("ExternalLink", "Copy Link"), QMessageBox::ActionRole);
    box->addButton(QCoreApplication::translate("ExternalLink", "Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(open);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [url, open, copy](QAbstractButton* answer) {
        if (answer == open) QDesktopServices::openUrl(url);
        // The whole link, never the shortened one.
        if (answer == copy) QGuiApplication::clipboard()->setText(fullText(url));
    });
    if (asSheet) {
        box->setWindowModality(Qt::WindowModal);
        box->open();
    } else {
        box->exec();
    }
}

}  // namespace ExternalLink
