#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Platform {
class SoftwareUpdater;
}

// The software updater's own window: it follows a check the user asked for through
// finding, downloading, installing and relaunching, and says what failed. Closing it
// ends the updater's business with the update.
class UpdateWindow final : public QWidget {
    Q_OBJECT

public:
    // `currentVersion` is the running build's version as people read it.
    UpdateWindow(Platform::SoftwareUpdater& updater, QString currentVersion, QWidget* parent = nullptr);

    QString title() const;
    QString message() const;
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* declineButton() const { return decline_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void follow();

    Platform::SoftwareUpdater& updater_;
    QString currentVersion_;
    QLabel* title_;
    QLabel* message_;
    QProgressBar* progress_;
    QPushButton* decline_;
    QPushButton* accept_;
};
