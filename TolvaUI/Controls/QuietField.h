#pragma once

#include "TolvaUI/Controls/PaintDecorator.h"
#include "TolvaUI/Controls/QuietTransition.h"

#include <QAbstractButton>

// The rounded background and hairline border that search and text fields draw behind
// and over themselves; the accent border while the field has focus. The field keeps
// its own height (normally Style::Quiet::fieldHeight) and padding.
class QuietFieldBackground final : public PaintDecorator {
    Q_OBJECT
public:
    // Decorates the field for its lifetime; a field that never shows its focus keeps the
    // resting look while it has it.
    explicit QuietFieldBackground(QWidget& field, bool showsFocus = true);

    bool isFocused() const;
    QColor fillColor() const;
    QColor borderColor() const;
    QuietTransition& focus() { return focus_; }

protected:
    void paintBehind(QPainter& painter) override;
    void paintOver(QPainter& painter) override;
    void watch(QEvent* event) override;

private:
    bool showsFocus_;
    QuietTransition focus_;
};

// The clear button inside a search field: the filled circle with a cross, in the tertiary ink.
class FieldClearButton final : public QAbstractButton {
    Q_OBJECT
public:
    FieldClearButton(int side, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
