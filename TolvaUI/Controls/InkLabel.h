#pragma once

#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QLabel>

// Wrapping plain text in one level of the surrounding ink, at a size of the design.
class InkLabel final : public QLabel {
    Q_OBJECT
public:
    InkLabel(const QString& text, InkLevel level, double size, QFont::Weight weight, QWidget* parent);
};
