#pragma once

#include "TolvaUI/Chat/ChatRowActions.h"
#include "TolvaUI/Chat/ChatSegment.h"

#include <QSet>
#include <QWidget>

#include <optional>

// What one transcript row shows, as the chat view works it out on each update.
struct ChatRowInputs {
    ChatSegment segment;
    // Of a group of steps (ChatStepGroups::presentation); other segments ignore it.
    ChatStepsPresentation presentation = ChatStepsPresentation::collapsed;
    // The item the agent waits on (ChatStepGroups::waitingID).
    std::optional<QString> waitingID;
    // The opened steps (ChatStepGroups::expanded).
    QSet<QString> expanded;
    friend bool operator==(const ChatRowInputs&, const ChatRowInputs&) = default;
};

// The view of one transcript row: a user item as its bubble, an assistant text as markdown,
// a notice as its notice view, a group of steps as ChatSteps; a lone thinking or tool item
// shows nothing. Binding new inputs rebuilds only what they change, so the chat view can
// keep one per row id; its height comes from heightForWidth.
class ChatSegmentView final : public QWidget {
    Q_OBJECT
public:
    explicit ChatSegmentView(ChatRowActions actions, QWidget* parent = nullptr);

    void setInputs(ChatRowInputs inputs);
    const std::optional<ChatRowInputs>& inputs() const { return inputs_; }
    // The view of the segment; none when it shows nothing.
    QWidget* content() const { return content_; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeContent(const ChatSegment& segment);
    // The content over the whole row, as tall as it is at the row's width once the row shows.
    void placeContent();

    ChatRowActions actions_;
    std::optional<ChatRowInputs> inputs_;
    QWidget* content_ = nullptr;
};
