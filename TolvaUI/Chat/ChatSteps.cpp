/*
 * Shows a group of steps as a summary button, a list of step views, or both, depending on the
 * presentation. The state comes in through setInputs, which compares it with the last inputs and
 * replaces just the widgets whose data changed. Clicks go the other way: the summary and the steps
 * call the stored actions with the group's or step's id, and nothing here changes the presentation
 * by itself. ChatStepsSummary is built once from its items and is replaced, not updated, when they
 * change.
 */
#include "TolvaUI/Chat/ChatSteps.h"

#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatStepViews.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/ChatToolPresentation.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace StepsStyle = ChatStyle::Items::Steps;
namespace Present = ChatToolPresentation;
using namespace ChatItemKit;

ChatStepsSummary::ChatStepsSummary(const std::vector<ChatItem>& items, bool isOpen, QWidget* parent)
    : HoverTracked<QAbstractButton>(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    const std::vector<ChatTool> tools = Present::tools(items);
    hasTools_ = !tools.empty();
    symbol_ = Present::summarySymbol(tools);
    row_ = new ChatPriorityRow(StepsStyle::spacing,
                               {StepsStyle::summaryLeading, StepsStyle::summaryVertical, StepsStyle::summaryTrailing,
                                StepsStyle::summaryVertical},
                               this);
    // Lets clicks and hover reach the button through the row that covers it.
    row_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFont font = systemFont(StepsStyle::summarySize);
    // Without a summary symbol a spinning arc takes its place, in a frame of the same width so
    // that the texts after it start at the same spot. A frame 20 wide with an arc of 12 would put
    // the arc at x = 4.
    if (symbol_) {
        row_->addWidget(new ChatSymbol(*symbol_, StepsStyle::summarySymbolSize, paletteRole(&ChatPalette::tertiary),
                                       StepsStyle::summarySymbolFrame),
                        2);
    } else {
        // The arc sits centred in the icon's frame.
        auto* frame = new QWidget;
        frame->setFixedSize(StepsStyle::summarySymbolFrame, ChatStyle::Items::StepLine::arcFrame);
        auto* arc =
            new SpinningArc(accentColor(), ChatStyle::Items::StepLine::arcLineWidth, IndicatorClock::shared(), frame);
        arc->setGeometry((StepsStyle::summarySymbolFrame - ChatStyle::Items::StepLine::arcFrame) / 2, 0,
                         ChatStyle::Items::StepLine::arcFrame, ChatStyle::Items::StepLine::arcFrame);
        row_->addWidget(frame, 2);
    }
    const auto secondary = paletteRole(&ChatPalette::secondary);
    // The wording has three forms: thinking alone says Thought, a single tool reads like its own
    // step line, and several tools are summed up in phrases.
    if (tools.empty()) {
        row_->addWidget(new ChatLineText(QStringLiteral("Thought"), font, secondary), 1);
    } else if (tools.size() == 1) {
        const ChatTool& tool = tools.front();
        row_->addWidget(
            new ChatLineText(Present::verb(tool), systemFont(StepsStyle::summarySize, QFont::Medium), secondary), 2);
        const QString subject = Present::stepSubject(tool);
        const auto mono = Present::stepMono(tool);
        // The code snippet stands in for a missing subject; unlike in StepLine, the two are not
        // shown together.
        if (!subject.isEmpty())
            row_->addWidget(new ChatLineText(subject, font, secondary, Present::truncation(tool.kind)), 0);
        else if (mono && !mono->isEmpty())
            row_->addWidget(new ChatLineText(*mono, codeFont(ChatStyle::Items::StepLine::monoSize),
                                             paletteRole(&ChatPalette::tertiary)),
                            0);
        // Added even when the tool changed no lines, as LineCounts hides itself then.
        row_->addWidget(new LineCounts({tool}), 1);
    } else {
        const QStringList phrases = Present::summaryPhrases(tools);
        const std::vector<ChatTool> editing = Present::editingTools(tools);
        // Phrases A and B give A, the line counts, a dot, then B. The counts cover the editing
        // tools alone and follow the first phrase; without editing tools they are left out.
        for (qsizetype i = 0; i < phrases.size(); ++i) {
            if (i > 0)
                row_->addWidget(new ChatLineText(QStringLiteral("\u00b7"), font, paletteRole(&ChatPalette::tertiary)),
                                1);
            row_->addWidget(new ChatLineText(phrases[i], font, secondary), 1);
            if (i == 0 && !editing.empty()) row_->addWidget(new LineCounts(editing), 1);
        }
    }
    // Applies to a single tool as well as to several, and a count of 0 adds no text.
    if (const int failed = Present::failedCount(tools); failed >= 1)
        row_->addWidget(new ChatLineText(QStringLiteral("%1 failed").arg(failed), font,
                                         [](const QWidget&) { return statusColor(AgentStatus::failed); }),
                        1);
    chevron_ = new ChatSymbol(QStringLiteral("chevron.right"), StepsStyle::summaryChevronSize,
                              paletteRole(&ChatPalette::tertiary));
    chevron_->setRotation(isOpen ? 90 : 0);
    row_->addWidget(chevron_, 2);
}

QStringList ChatStepsSummary::texts() const {
    QStringList texts;
    // Reads the texts back from the row's direct children, including the dots and the failed
    // count. Line counts are drawn by a different class and do not appear.
    for (const auto* child : row_->findChildren<ChatLineText*>(Qt::FindDirectChildrenOnly)) texts << child->text();
    return texts;
}

QSize ChatStepsSummary::sizeHint() const { return row_->sizeHint(); }

void ChatStepsSummary::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    // The row is in no layout, so it has to be given the button's area by hand.
    row_->setGeometry(rect());
}

void ChatStepsSummary::paintEvent(QPaintEvent*) {
    const ChatPalette palette = ChatPalette::of(*this);
    // A summary of thinking alone has no fill and no border until hovered, when it gets the raised
    // fill but still no border.
    const QColor fill = isHovering() ? palette.raised : hasTools_ ? palette.surface : QColor(Qt::transparent);
    QPainter painter(this);
    paintCard(painter, rect(), height() / 2.0, fill, hasTools_ ? palette.border : QColor(Qt::transparent),
              StepsStyle::summaryBorder);
}

ChatSteps::ChatSteps(QString groupID, ChatRowActions actions, QWidget* parent)
    : QWidget(parent), groupID_(std::move(groupID)), actions_(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(StepsStyle::spacing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Brings the widgets in line with the inputs in three stages: the summary, then the list holder,
// then the steps inside it. Equal inputs return at once, which keeps the existing widgets.
void ChatSteps::setInputs(Inputs inputs) {
    // built_ is needed because the first inputs may equal the default ones, and the widgets must
    // still be made then.
    if (built_ && inputs == inputs_) return;
    const bool wasBuilt = std::exchange(built_, true);
    const Inputs previous = std::exchange(inputs_, std::move(inputs));
    auto* column = static_cast<QVBoxLayout*>(layout());
    const bool showsSummary = inputs_.presentation != ChatStepsPresentation::active;
    const bool showsList = inputs_.presentation != ChatStepsPresentation::collapsed;
    // Opening a single step or a new waiting id leaves the summary as it is, since neither is part
    // of what it shows.
    const bool summaryChanged =
        !wasBuilt || previous.items != inputs_.items || previous.presentation != inputs_.presentation;
    if (summaryChanged) {
        delete summary_;
        summary_ = nullptr;
        if (showsSummary) {
            summary_ =
                new ChatStepsSummary(inputs_.items, inputs_.presentation == ChatStepsPresentation::expanded, this);
            connect(summary_, &QAbstractButton::clicked, this, [this] {
                if (actions_.togglePresentation) actions_.togglePresentation(groupID_);
            });
            // The list may already be in the column, so the summary is inserted at index 0 to
            // stand above it.
            column->insertWidget(0, summary_, 0, Qt::AlignLeft);
        }
    }
    if (!showsList) {
        // Deleting the list also deletes the step views, which are its children. steps_ must be
        // cleared with it, or its pointers would lead to deleted widgets on the next call.
        delete list_;
        list_ = nullptr;
        steps_.clear();
        return;
    }
    if (!list_) {
        list_ = new QWidget(this);
        auto* rows = new QVBoxLayout(list_);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(StepsStyle::listSpacing);
        column->addWidget(list_);
    }
    std::vector<Step> next;
    for (const ChatItem& item : inputs_.items) {
        // makeStep treats whatever is not a tool as thinking, and std::get would throw for another
        // kind, so other items are left out here.
        if (!ChatSegment::isStep(item)) continue;
        Step step{item.id, item, inputs_.expanded.contains(item.id), item.tool() && inputs_.waitingID == item.id,
                  nullptr};
        // A view is kept when the id, item, open state and waiting state all match, so an
        // unchanged running step keeps its widget while its neighbours change. Any difference
        // leads to a new view.
        const auto kept = std::ranges::find_if(steps_, [&](const Step& old) {
            return old.view && old.id == step.id && old.item == step.item && old.isExpanded == step.isExpanded &&
                   old.isWaiting == step.isWaiting;
        });
        // Taking the pointer out of the old step marks the view as used. The loop below then
        // deletes just the views left over, as deleting null does nothing, and a second step
        // cannot claim the same view.
        if (kept != steps_.end()) step.view = std::exchange(kept->view, nullptr);
        next.push_back(std::move(step));
    }
    for (Step& old : steps_) delete old.view;
    auto* rows = static_cast<QVBoxLayout*>(list_->layout());
    for (Step& step : next) {
        if (!step.view) step.view = makeStep(step);
        // Taking each view out and adding it at the end puts the layout in the new order. With a
        // and b kept and z new in front, the layout goes from a b to a b z, b z a and finally z a
        // b. For a view just made, the removal has no effect.
        rows->removeWidget(step.view);
        rows->addWidget(step.view);
    }
    steps_ = std::move(next);
}

QWidget* ChatSteps::makeStep(const Step& step) {
    // The id is copied into the callback because the Step it comes from is moved and later
    // replaced, while the view keeps calling with that id.
    auto toggle = [this, id = step.id] {
        if (actions_.toggle) actions_.toggle(id);
    };
    if (const ChatTool* tool = step.item.tool())
        return new ChatToolStep(*tool, step.isExpanded, step.isWaiting, actions_, toggle, list_);
    return new ChatThinkingStep(std::get<ChatThinking>(step.item.kind).text, step.isExpanded, toggle, list_);
}

// Gives the views in the order of the items. setInputs may delete them, so the pointers should not
// be kept past its next call.
std::vector<QWidget*> ChatSteps::stepViews() const {
    std::vector<QWidget*> views;
    for (const Step& step : steps_) views.push_back(step.view);
    return views;
}
