#pragma once

#include "Platform/SoftwareUpdate.h"

#include <QObject>

#include <optional>

// Answers the software updater for this application: the build's channel is the only one
// allowed, and what scheduled checks find goes to the application's own card (`onUpdate`
// with the text naming the update; none when the updater's window takes it over).
class UpdaterDelegate final : public QObject, public Platform::SoftwareUpdaterDelegate {
    Q_OBJECT
public:
    explicit UpdaterDelegate(std::optional<QString> channel) : channel(std::move(channel)) {}

    std::optional<QString> channel;

    QSet<QString> allowedChannels() const override;
    void willPresentUpdate(const Platform::UpdateItem& item, bool shownInWindow) override;
    void userDidTurnToUpdate() override;
    void updateSessionDidEnd() override;
    void willRelaunch() override;

signals:
    void onUpdate(std::optional<QString> text);
    void onRelaunch();

private:
    void update(std::optional<QString> text);
};
