#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

// Uncovers a new row from its top down behind a soft edge once it is first shown, taking
// longer the taller the row is. Whether a row is masked is decided when it is made. It says
// coverMoved whenever the start of the covered part moves, for the list to follow it.
class ChatReveal final : public QObject {
    Q_OBJECT

public:
    ChatReveal(QWidget& row, bool masked, std::function<void()> onReveal, Platform::MainExecutor& executor);
    ~ChatReveal() override;

    bool isMasked() const { return masked_ && !finished_; }
    double progress() const { return progress_; }
    bool isFinished() const { return finished_; }
    // Where the covered part begins in the row, the soft edge above it; none once nothing is covered.
    std::optional<double> coveredFrom() const;
    // Seconds to uncover a row of the height.
    static double duration(double height);
    // The covered share: the opaque part's height for a progress.
    static double uncovered(double progress, double height);

signals:
    void coverMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Clock = Platform::MainExecutor::Clock;
    class Mask;

    QWidget& row_;
    const bool masked_;
    std::function<void()> onReveal_;
    Platform::MainExecutor& executor_;
    double progress_ = 0;
    bool finished_ = false;
    bool started_ = false;
    Mask* effect_ = nullptr;
    Clock::time_point from_;
    double seconds_ = 0;
    Platform::ScheduledAction next_;

    void start();
    void frame();
    void finish();
    void paintMask();
};
