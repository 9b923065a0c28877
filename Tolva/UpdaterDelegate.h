#pragma once

#include "Platform/SoftwareUpdate.h"

#include <functional>
#include <optional>

// Answers the software updater for this application: the build's channel is the only one
// allowed, and what scheduled checks find goes to the application's own card (`onUpdate`
// with the text naming the update; none when the updater's window takes it over).
class UpdaterDelegate final : public Platform::SoftwareUpdaterDelegate {
public:
    explicit UpdaterDelegate(std::optional<QString> channel) : channel(std::move(channel)) {}

    std::optional<QString> channel;
    std::function<void(std::optional<QString>)> onUpdate;
    std::function<void()> onRelaunch;

    QSet<QString> allowedChannels() const override;
    void willPresentUpdate(const Platform::UpdateItem& item, bool shownInWindow) override;
    void userDidTurnToUpdate() override;
    void updateSessionDidEnd() override;
    void willRelaunch() override;

private:
    void update(std::optional<QString> text) const;
};
