/*
 * Returns an unparented widget holding a narrow bar, so the caller must give it a parent or delete
 * it.
 */
#include "Files/Documents/DocumentProgress.h"

#include <QProgressBar>
#include <QVBoxLayout>

QWidget* documentProgress() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    auto* bar = new QProgressBar(box);
    // An equal minimum and maximum of zero is what makes Qt draw a busy bar.
    bar->setRange(0, 0);
    bar->setMaximumWidth(120);
    bar->setTextVisible(false);
    layout->addWidget(bar, 0, Qt::AlignCenter);
    return box;
}
