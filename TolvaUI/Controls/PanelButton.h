#pragma once

#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>

class InterfaceStyle;

// The compact text button of panels, cards and forms. A primary button fills with the
// interface accent and follows it when the theme changes.
class PanelButton final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    enum class Kind { primary, secondary, destructive };
    // What the button does, as its owner declares it; a destructive role reddens a secondary button.
    enum class Role { none, cancel, destructive };

    PanelButton(const QString& text, Kind kind, bool fullWidth, const InterfaceStyle& style,
                QWidget* parent = nullptr);

    void setRole(Role role);
    Kind kind() const { return kind_; }
    QColor labelColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    Role role_ = Role::none;
    const InterfaceStyle& style_;
};
