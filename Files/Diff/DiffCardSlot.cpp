/*
 * Holds one replaceable widget in a layout without margins.
 */
#include "Files/Diff/DiffCardSlot.h"

#include <QVBoxLayout>

DiffCardSlot::DiffCardSlot(QString key, QWidget* parent)
    : QWidget(parent), key_(std::move(key)), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
}

void DiffCardSlot::showContent(QWidget* content, const QString& kind) {
    // The old content is deleted first, so the new one must be a different widget; the layout
    // takes it as a child of the slot.
    delete content_;
    content_ = content;
    kind_ = kind;
    column_->addWidget(content);
    content->show();
}
