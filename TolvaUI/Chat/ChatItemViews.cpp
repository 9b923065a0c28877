#include "TolvaUI/Chat/ChatItemViews.h"

#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatMarkdownView.h"
#include "TolvaUI/Chat/ChatNoticeView.h"
#include "TolvaUI/Chat/ChatSteps.h"
#include "TolvaUI/Chat/ChatUserBubble.h"
#include "TolvaUI/Composer/ChatEnvironment.h"

#include <QEvent>

ChatSegmentView::ChatSegmentView(ChatRowActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChatSegmentView::setInputs(ChatRowInputs inputs) {
    if (inputs_ == inputs) return;
    const bool sameSegment = inputs_ && inputs_->segment == inputs.segment;
    const bool sameGroup = inputs_ && inputs_->segment.steps() && inputs.segment.steps() &&
                           inputs_->segment.steps()->id == inputs.segment.steps()->id;
    inputs_ = std::move(inputs);
    if (auto* steps = qobject_cast<ChatSteps*>(content_); steps && sameGroup) {
        steps->setInputs(
            {inputs_->segment.steps()->items, inputs_->expanded, inputs_->waitingID, inputs_->presentation});
        updateGeometry();
        return;
    }
    // Other rows show only their segment.
    if (sameSegment && !inputs_->segment.steps()) return;
    // A reply's new text goes to the view showing the old one, which keeps what did not change.
    const ChatItem* item = inputs_->segment.item();
    const auto* text = item ? std::get_if<ChatAssistantText>(&item->kind) : nullptr;
    if (auto* markdown = qobject_cast<ChatMarkdownView*>(content_); markdown && text) {
        markdown->setSource(text->text);
        placeContent();
        return;
    }
    delete content_;
    content_ = makeContent(inputs_->segment);
    if (content_) {
        content_->installEventFilter(this);
        // In a row not shown yet the content shows with the row, laid out at the row's width then;
        // shown now it would lay itself out at the width a new widget has.
        if (isVisible()) content_->show();
    }
    placeContent();
}

void ChatSegmentView::placeContent() {
    // A row not shown yet has no width of its own yet: the list measures it at the column's,
    // and laying its text out at the width it happens to have would be done for nothing.
    if (content_) content_->setGeometry(0, 0, width(), isVisible() ? heightForWidth(width()) : height());
    updateGeometry();
}

QWidget* ChatSegmentView::makeContent(const ChatSegment& segment) {
    if (const auto* group = segment.steps()) {
        auto* steps = new ChatSteps(group->id, actions_, this);
        steps->setInputs({group->items, inputs_->expanded, inputs_->waitingID, inputs_->presentation});
        return steps;
    }
    const ChatItem& item = *segment.item();
    if (const auto* user = std::get_if<ChatUserMessage>(&item.kind))
        return new ChatUserBubble(
            *user,
            ChatItemKit::transcriptImages(ChatEnvironment::conversation(*this),
                                          [id = item.id](int index) { return ChatImageRef{id, index}; }),
            this);
    if (const auto* text = std::get_if<ChatAssistantText>(&item.kind))
        return new ChatMarkdownView(text->text, this, *actions_.executor);
    if (const auto* notice = std::get_if<ChatNotice>(&item.kind))
        return new ChatNoticeView(*notice, this, *actions_.executor);
    return nullptr;
}

bool ChatSegmentView::hasHeightForWidth() const { return true; }

int ChatSegmentView::heightForWidth(int width) const {
    if (!content_) return 0;
    return content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
}

QSize ChatSegmentView::sizeHint() const { return content_ ? content_->sizeHint() : QSize(0, 0); }

void ChatSegmentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

bool ChatSegmentView::eventFilter(QObject* watched, QEvent* event) {
    // The content's own layout changed its size: the row's height follows.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

QSize ChatSegmentView::minimumSizeHint() const { return {0, 0}; }
