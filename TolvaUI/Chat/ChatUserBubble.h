#pragma once

#include "TolvaCore/Chat/ChatItem.h"
#include "TolvaUI/Composer/ChatInlineImages.h"

#include <QWidget>

#include <vector>

// A user's message on the trailing side: the slash command in the code font, the text as
// typed and the images, on a bubble at least 56 points from the leading edge; a message
// the agent has queued says "Queued" above it.
class ChatUserBubble final : public QWidget {
    Q_OBJECT
public:
    // Without a loader the images are only counted.
    ChatUserBubble(const ChatUserMessage& message, ChatInlineImages::Load loadImage, QWidget* parent = nullptr);

    const ChatUserMessage& message() const { return message_; }
    // The bubble's rectangle in this view.
    QRect bubbleRect() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the parts out for a width and returns the height; moves them when asked.
    int arrange(int width, bool place) const;

    ChatUserMessage message_;
    QWidget* queued_ = nullptr;
    std::vector<QWidget*> parts_;  // command, text, images: what the message has
    mutable QRect bubble_;         // placed with the parts
};
