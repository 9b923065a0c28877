#pragma once

#include "TolvaUI/Controls/HoverTracked.h"
#include "TolvaUI/Controls/QuietLook.h"

#include <QAbstractButton>

class InterfaceStyle;
class SpinningArc;

// The compact text button of panels, cards and forms. A primary button fills with the
// interface accent and follows it when the theme changes.
class PanelButton final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    enum class Kind { primary, secondary, destructive };
    // What the button does, as its owner declares it; a destructive role reddens a secondary button.
    enum class Role { none, cancel, destructive };

    PanelButton(const QString& text, Kind kind, bool fullWidth, const InterfaceStyle& style, QWidget* parent = nullptr);

    void setRole(Role role);
    // A small activity indicator before the label while the button's work runs.
    void setBusy(bool busy);
    bool isBusy() const { return busy_ != nullptr; }
    Kind kind() const { return kind_; }
    // The colours of the present state; what shows eases to them.
    QColor labelColor() const;
    QColor fillColor() const;
    QuietLook::Colors look() const { return look_.current(); }
    void finishEasing() { look_.finish(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;

private:
    // Hover changes ease over the hover time, presses over the press time.
    void refresh();
    void showAtOnce();
    int busyWidth() const;
    QColor busyColor() const;
    Kind kind_;
    Role role_ = Role::none;
    const InterfaceStyle& style_;
    QuietLook look_;
    SpinningArc* busy_ = nullptr;
};
