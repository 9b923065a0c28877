/*
 * Builds the layouts and labels the sheets have in common, so spacing and ink are set in one
 * place; caption() refines secondaryLabel(), and header() uses it for its detail line.
 */
#include "Projects/Creation/SheetParts.h"

#include "TolvaUI/Controls/InkTint.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace SheetParts {

// Installs the layout on the sheet, so call it once per dialog, before adding parts.
QVBoxLayout* column(QDialog& sheet, int width) {
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedWidth(width);
    ViewEnvironment::setStandardInk(sheet);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(Style::Spacing::xLarge, Style::Spacing::xLarge, Style::Spacing::xLarge,
                               Style::Spacing::xLarge);
    layout->setSpacing(Style::Spacing::large);
    return layout;
}

QVBoxLayout* header(const QString& title, const QString& detail, QWidget* parent) {
    // Has no parent yet; the caller must add it to a layout, which then owns it.
    auto* layout = new QVBoxLayout;
    layout->setSpacing(Style::Spacing::xSmall);
    auto* headline = new QLabel(title, parent);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    layout->addWidget(headline);
    layout->addWidget(secondaryLabel(detail, parent));
    return layout;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    InkTint::apply(*label, InkLevel::secondary);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    QLabel* label = secondaryLabel(text, parent);
    // Undoes the wrapping from secondaryLabel() to keep to one line. A 10 point font becomes 8.5
    // points.
    label->setWordWrap(false);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    return label;
}

}  // namespace SheetParts
