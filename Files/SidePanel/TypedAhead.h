#pragma once

#include "Files/Editor/HeldKeys.h"
#include "Platform/Desktop/LocalEventMonitor.h"

#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <memory>

// Keeps the keys typed into a window while what they are meant for is still being made
// (a new file's editor), and hands them over in order once it takes the keyboard. Lives
// with the window and goes once it has handed the keys on.
class TypedAhead final : public QObject {
public:
    explicit TypedAhead(QWidget& window);
    ~TypedAhead() override;

    // From now on, the first text view of the window to take focus receives the kept keys.
    void handToNextEditor();
    // Gives the kept keys to whatever has the keyboard now.
    void release();

private:
    bool keep(QObject& receiver, QEvent& event);
    void deliver(QWidget* target);

    QWidget& window_;
    HeldKeys kept_;
    std::unique_ptr<Platform::LocalEventMonitor> monitor_;
    QMetaObject::Connection focus_;
};
