#pragma once

#include <QString>

class QDialog;
class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces the project sheets share.
namespace SheetParts {

// The sheet's column: padded on every side, its parts apart, at the given width.
QVBoxLayout* column(QDialog& sheet, int width);
// The headline and the sentence under it.
QVBoxLayout* header(const QString& title, const QString& detail, QWidget* parent);
// Text in the secondary ink, wrapped.
QLabel* secondaryLabel(const QString& text, QWidget* parent);
// A smaller secondary line, as under a row's name.
QLabel* caption(const QString& text, QWidget* parent);

}  // namespace SheetParts
