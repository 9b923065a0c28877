/*
 * Builds the message boxes that ask before a link or a file is opened. confirm and confirmFile
 * both get a box from question, connect their answer to its buttonClicked signal and hand it to
 * ask, which adds Cancel and shows it. The window pointer runs through all three: question sets it
 * to null when a sheet is not possible, and ask takes null to mean a blocking alert.
 */
#include "TolvaUI/Links/ExternalLink.h"

#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Style.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace ExternalLink {

namespace {

QString fullText(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

// Looks at direct children only, since a sheet made here is a child of its window. Hidden dialogs
// and those with another modality do not count.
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
    // The mark comes on top of the limit, so a cut text is one character longer than
    // shownCharacters.
    return text.left(Style::Links::shownCharacters) + QStringLiteral("…");
}

namespace {

// A question with "Open" first, as a sheet on the window unless it shows one already.
QMessageBox* question(QWidget*& window, const QString& title, const QString& shown) {
    if (!window) window = QApplication::activeWindow();
    const bool asSheet = window && !showsSheet(window);
    if (!asSheet) window = nullptr;
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(shown);
    // setInformativeText creates this label, so it can be looked up only after that call. Plain
    // text keeps markup in a link or path from being rendered.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box->setDefaultButton(box->addButton(QCoreApplication::translate("ExternalLink", "Open"), QMessageBox::AcceptRole));
    return box;
}

void ask(QMessageBox* box, const QWidget* window) {
    box->addButton(QCoreApplication::translate("ExternalLink", "Cancel"), QMessageBox::RejectRole);
    if (window) {
        box->setWindowModality(Qt::WindowModal);
        box->open();
    } else {
        box->exec();
    }
}

}  // namespace

void confirm(const QUrl& url, QWidget* window) {
    QMessageBox* box =
        question(window, QCoreApplication::translate("ExternalLink", "Open External Link?"), shownText(url));
    QAbstractButton* open = box->defaultButton();
    QPushButton* copy =
        box->addButton(QCoreApplication::translate("ExternalLink", "Copy Link"), QMessageBox::ActionRole);
    // Connected before ask, because exec there returns only once the box is answered.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [url, open, copy](QAbstractButton* answer) {
        if (answer == open) QDesktopServices::openUrl(url);
        // The whole link, never the shortened one.
        if (answer == copy) QGuiApplication::clipboard()->setText(fullText(url));
    });
    ask(box, window);
}

void confirmFile(const QString& path, std::function<void()> open, QWidget* window) {
    QMessageBox* box = question(window, QCoreApplication::translate("ExternalLink", "Open a File Outside the Project?"),
                                visibleName(path));
    QAbstractButton* agreed = box->defaultButton();
    QObject::connect(box, &QMessageBox::buttonClicked, box, [agreed, open = std::move(open)](QAbstractButton* answer) {
        if (answer == agreed) open();
    });
    ask(box, window);
}

}  // namespace ExternalLink
