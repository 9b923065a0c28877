#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QObject>

class QWidget;

// Makes the window of a widget see-through or opaque: translucent windows draw their own
// background (WindowBackdrop). Turning it off leaves a window that is already opaque alone.
class WindowTranslucency final : public QObject {
    Q_OBJECT
public:
    // Applies to the widget's window whenever the widget joins one.
    explicit WindowTranslucency(QWidget& probe);

    // Applies at once, changed or not.
    void setTranslucent(bool translucent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    QWidget& probe_;
    bool translucent_ = false;
};

// Hides or shows the splitter handles of every splitter in a widget's window. Hidden
// handles still drag; they only draw nothing. A pass runs at once and again 0.3 s after
// the last change or splitter move, for splitters that rebuild their handles.
class SplitDividerLines final : public QObject {
    Q_OBJECT
public:
    SplitDividerLines(QWidget& probe, Platform::MainExecutor& executor);
    ~SplitDividerLines() override;

    // Does nothing when unchanged.
    void setHidden(bool hidden);
    bool hasPendingPass() const { return pending_.isPending(); }
    // The opacity a handle draws with: 0 hidden, 1 shown.
    static double handleOpacity(const QWidget& handle);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void passOverWindow();
    // Handles among the widget's children, down to depthLimit levels.
    void applyTo(QWidget& widget, int depthLimit);
    void splitterMoved();
    void schedulePass();
    QWidget& probe_;
    Platform::MainExecutor& executor_;
    bool hidden_ = false;
    Platform::ScheduledAction pending_;
};
