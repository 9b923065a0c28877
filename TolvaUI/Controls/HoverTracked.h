#pragma once

#include <QEnterEvent>
#include <QEvent>

// A control that knows whether the pointer is over it and repaints when that changes.
template <class Base>
class HoverTracked : public Base {
public:
    using Base::Base;

    bool isHovering() const { return hovering_; }

protected:
    void enterEvent(QEnterEvent* event) override {
        hovering_ = true;
        hoverChanged();
        Base::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovering_ = false;
        hoverChanged();
        Base::leaveEvent(event);
    }
    virtual void hoverChanged() { this->update(); }

private:
    bool hovering_ = false;
};
