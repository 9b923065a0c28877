/*
 * Builds the widgets for one transcript notice, choosing the layout by its kind. All the work
 * happens in the constructor and the notice is not kept, so a changed notice needs a new view.
 * Error, recap and command output each fill the column and return early; the remaining kinds leave
 * the switch and share the caption row at the end, whose text comes from caption.
 */
#include "TolvaUI/Chat/ChatNoticeView.h"

#include "TolvaUI/Chat/ChatInlineText.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatMarkdownView.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/ChatToolDetails.h"
#include "TolvaUI/Chat/ChatToolPresentation.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace NoticeStyle = ChatStyle::Items::Notice;
using namespace ChatItemKit;

namespace {

// A card behind its content: a fill in a rounded shape.
class Card final : public QWidget {
public:
    Card(ChatColorRole fill, int radius, QWidget* parent) : QWidget(parent), fill_(std::move(fill)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // fill_ is a function of the widget and is called on each paint, so the card takes the
        // colour that holds at that moment.
        paintCard(painter, rect(), radius_, fill_(*this));
    }

private:
    ChatColorRole fill_;
    int radius_;
};

}  // namespace

QString ChatNoticeView::caption(const ChatNotice& notice) {
    using Kind = ChatNotice::Kind;
    // Neither this switch nor the constructor's has a default, so a compiler can warn when a new
    // kind is missing. The two must agree: a kind that breaks out of the constructor's switch
    // needs a caption here.
    switch (notice.kind) {
    case Kind::worked: return QStringLiteral("Worked for %1").arg(ChatToolPresentation::duration(notice.seconds));
    case Kind::info: return notice.text;
    case Kind::interrupted: return QStringLiteral("Interrupted");
    case Kind::compacted: return QStringLiteral("Conversation compacted");
    case Kind::error:
    case Kind::recap:
    case Kind::commandOutput: break;
    }
    return {};
}

ChatNoticeView::ChatNoticeView(const ChatNotice& notice, QWidget* parent, Platform::MainExecutor& executor)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    using Kind = ChatNotice::Kind;
    switch (notice.kind) {
    case Kind::error: {
        // Ignores its widget but has the form of a colour role, so the icon, the text and the
        // tinted fill can share it. The fill captures it by value because it is called long after
        // the constructor has returned.
        const auto failed = [](const QWidget&) { return statusColor(AgentStatus::failed); };
        auto* box =
            new Card([failed](const QWidget& widget) { return withOpacity(failed(widget), NoticeStyle::errorFill); },
                     NoticeStyle::errorRadius, this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(NoticeStyle::errorHorizontal, NoticeStyle::errorVertical, NoticeStyle::errorHorizontal,
                                NoticeStyle::errorVertical);
        row->setSpacing(NoticeStyle::errorSpacing);
        // Created without a parent; the layout installed on box makes it a child of box. The top
        // alignment keeps the icon at the first line when the text wraps.
        row->addWidget(new ChatSymbol(QStringLiteral("exclamationmark.triangle.fill"), NoticeStyle::errorSize, failed),
                       0, Qt::AlignTop);
        row->addWidget(new ChatPlainText(notice.text, systemFont(NoticeStyle::errorSize), failed, 0, box), 1);
        column->addWidget(box);
        return;
    }
    case Kind::recap: {
        auto* card = new Card(paletteRole(&ChatPalette::surface), NoticeStyle::recapRadius, this);
        auto* stack = new QVBoxLayout(card);
        stack->setContentsMargins(NoticeStyle::recapPadding, NoticeStyle::recapPadding, NoticeStyle::recapPadding,
                                  NoticeStyle::recapPadding);
        stack->setSpacing(NoticeStyle::recapSpacing);
        stack->addWidget(new ChatLineText(QStringLiteral("Recap"),
                                          systemFont(NoticeStyle::recapHeadingSize, QFont::DemiBold),
                                          paletteRole(&ChatPalette::tertiary)));
        stack->addWidget(new ChatMarkdownView(notice.text, card, executor));
        column->addWidget(card);
        return;
    }
    case Kind::commandOutput: column->addWidget(new ChatOutputView(notice.text, this)); return;
    case Kind::worked:
    case Kind::info:
    case Kind::interrupted:
    case Kind::compacted: break;
    }
    // This layout has no parent until addLayout at the end, so the widgets put in it are given
    // theirs explicitly.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, NoticeStyle::captionVertical, 0, NoticeStyle::captionVertical);
    row->setSpacing(NoticeStyle::captionSpacing);
    row->addWidget(new ChatRuleLine(ChatStyle::Items::Details::hairline, 0, this), 1, Qt::AlignVCenter);
    auto* text = new ChatLineText(caption(notice), systemFont(NoticeStyle::captionSize),
                                  paletteRole(&ChatPalette::tertiary), Qt::ElideNone, this);
    // The caption keeps its natural width and the two lines share the rest equally, which centres
    // it: in a row of 400 with a caption of 100 and spacing 10, each line gets 140.
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(text);
    row->addWidget(new ChatRuleLine(ChatStyle::Items::Details::hairline, 0, this), 1, Qt::AlignVCenter);
    column->addLayout(row);
}
