#pragma once

#include "TolvaUI/Controls/QuietTransition.h"

#include <QObject>

class QWidget;

// The rounded background and hairline border that search and text fields draw behind
// and over themselves; the accent border while the field has focus. The field keeps
// its own height (normally Style::Quiet::fieldHeight) and padding.
class QuietFieldBackground final : public QObject {
    Q_OBJECT
public:
    // Decorates the field for its lifetime.
    explicit QuietFieldBackground(QWidget& field);

    bool isFocused() const;
    QColor fillColor() const;
    QColor borderColor() const;
    QuietTransition& focus() { return focus_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& field_;
    QuietTransition focus_;
};
