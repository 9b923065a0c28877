#pragma once

#include "Files/SourceControl/GitOperation.h"

#include <QWidget>

#include <functional>

// The strip above the log's panes that reports the project's last failed git operation:
// its title and its hint, or else its message, with a dismiss button.
class LogFailureBanner final : public QWidget {
    Q_OBJECT
public:
    LogFailureBanner(const GitFailure& failure, const QString& title, std::function<void()> dismiss,
                     QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
