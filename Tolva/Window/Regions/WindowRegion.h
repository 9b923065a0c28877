#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <utility>

// A part of the main window with a change signal of its own. The root view has each region
// read its value again after each pass, in the window's order.
class WindowRegion : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowRegion() override;
    virtual void refresh() = 0;

signals:
    void changed();
};

// A region whose `changed` is announced only when its value differs from the last one read,
// or when the window's showing of it has left it.
template <class T>
class ValueRegion : public WindowRegion {
public:
    explicit ValueRegion(std::function<T()> read) : read_(std::move(read)) {}

    void refresh() override {
        T now = read_();
        if (value_ && *value_ == now && !reannounce_) return;
        reannounce_ = false;
        value_ = std::move(now);
        emit changed();
    }
    // What the window shows of it has left the value (the user edited it there, or answered
    // it): the next refresh announces the value even when it stays the same.
    void reannounce() { reannounce_ = true; }
    // The value last read, read now when there is none yet.
    const T& value() {
        if (!value_) value_ = read_();
        return *value_;
    }

private:
    std::function<T()> read_;
    std::optional<T> value_;
    bool reannounce_ = false;
};
