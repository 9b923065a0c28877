/*
 * Builds one row of widgets: an optional text, a stretch that takes the spare width, then a button
 * per title. The bar is the Qt parent of them all, so they end with it; the caller's list is
 * emptied first and holds plain pointers.
 */
#include "Remote/Views/SectionButtons.h"

#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Style.h"

#include <QHBoxLayout>
#include <QPushButton>

SectionButtons SectionButtons::make(QWidget* parent, const QString& emptyText, const QStringList& titles,
                                    QList<QPushButton*>& buttons) {
    auto* bar = new QWidget(parent);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Style::Spacing::small);
    InkLabel* empty = nullptr;
    if (!emptyText.isEmpty()) {
        empty = new InkLabel(emptyText, InkLevel::secondary, Style::Settings::titlePointSize, QFont::Normal, bar);
        empty->setWordWrap(false);
        layout->addWidget(empty, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    layout->addSpacing(Style::Spacing::small);
    buttons.clear();
    for (const QString& title : titles) {
        auto* button = new QPushButton(title, bar);
        // In a QDialog push buttons are auto-default, and Return could press one of these.
        button->setAutoDefault(false);
        layout->addWidget(button, 0, Qt::AlignVCenter);
        buttons << button;
    }
    return {bar, empty};
}
