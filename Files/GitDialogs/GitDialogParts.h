#pragma once

#include <QWidget>

class QLabel;

// The rounded box a dialog's list sits on: filled, with a thin border inside its edge.
class GitDialogBox final : public QWidget {
    Q_OBJECT
public:
    // The text background at 60 %, or the primary ink at 3 %, both bordered; or the whole
    // text background without a border, behind an editor.
    enum class Fill { textBackground, faintPrimary, editor };
    explicit GitDialogBox(Fill fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fill fill_;
};

// A hairline between parts, in the primary ink at 10 %, across (horizontal) or down.
QWidget* makeDivider(Qt::Orientation orientation, QWidget* parent);

// A label on a capsule of the interface's accent, in the colour drawn on the accent.
class CapsuleBadge final : public QWidget {
    Q_OBJECT
public:
    CapsuleBadge(QLabel* label, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
