/*
 * Runs a modal file dialog, window-modal when it has a parent, and returns the selected URLs, or
 * an empty list unless accepted.
 */
#include "TolvaUI/Composer/ChatAttachmentChooser.h"

#include <QFileDialog>

QList<QUrl> chooseAttachments(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept, QFileDialog::tr("Attach"));
    if (parent) dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedUrls();
}
