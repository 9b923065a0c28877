#pragma once

#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>

#include <optional>

// A full-width plain row button: a symbol, a title and an optional shortcut hint, lit under
// the pointer or the keyboard's focus while enabled, dimmed while disabled. Return or Space
// presses it where it has the focus; the hint binds no key.
class ActionRow final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    static constexpr int height = 26;

    ActionRow(const QString& title, QString systemImage, std::optional<QString> shortcut, QWidget* parent = nullptr);

    const std::optional<QString>& shortcut() const { return shortcut_; }
    QSize sizeHint() const override;

    // The faint ground of a row under the pointer or the keyboard, in the rows' primary ink.
    static void paintLit(QPainter& painter, const QRect& rect, const QColor& primary);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString systemImage_;
    std::optional<QString> shortcut_;
};
