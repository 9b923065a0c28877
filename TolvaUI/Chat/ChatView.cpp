/*
 * Joins a conversation to its transcript list, composer and overlays. Signals from the
 * conversation, the scrolling and the desktop settings lead to a refresh, which reports the facts
 * to the scrolling, chooses between the empty and the transcript layout, and then updates rows,
 * tail and overlays. Transcript changes are merged and shown by one posted refresh, while most
 * other changes refresh at once. Showing the view starts the conversation and a pair of polling
 * tasks, of which one at most goes on looping; hiding it stops the conversation and retires them
 * through a generation counter.
 */
#include "TolvaUI/Chat/ChatView.h"

#include "Platform/Desktop/DesktopSettings.h"
#include "Platform/UserDefaults.h"
#include "TolvaCore/Voice/VoiceInput.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaUI/Agents/AgentMark.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatComposerArea.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatPromptCard.h"
#include "TolvaUI/Chat/ChatReveal.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/ChatTranscriptList.h"
#include "TolvaUI/Chat/ChatUserBubble.h"
#include "TolvaUI/Chat/ChatViewRows.h"
#include "TolvaUI/Chat/SubagentChatSheet.h"
#include "TolvaUI/Composer/ChatEnvironment.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

#include <algorithm>
#include <chrono>
#include <utility>

namespace View = ChatStyle::View;
namespace Bottom = ChatStyle::BottomButton;
using std::chrono::milliseconds;

// The round button that brings a released transcript back to its newest row. The widget
// leaves room around the circle for its shadow and, below it, the lift; only the circle takes
// clicks.
class ChatBottomButton final : public QAbstractButton {
public:
    explicit ChatBottomButton(QWidget* parent) : QAbstractButton(parent) {
        // The extra height below the circle is the larger of the shadow's margin and the lift, not
        // their sum, so the two share the same space.
        setFixedSize(Bottom::size + 2 * margin, margin + Bottom::size + std::max(margin, Bottom::lift));
        setToolTip(QStringLiteral("Scroll to Bottom"));
        setAccessibleName(QStringLiteral("Scroll to Bottom"));
        setCursor(Qt::ArrowCursor);
    }

protected:
    bool hitButton(const QPoint& point) const override {
        // Measured from the circle's centre, so a click in the corners or on the shadow does not
        // count as a press.
        return QLineF(point, circle().center()).length() <= Bottom::size / 2.0;
    }
    void paintEvent(QPaintEvent*) override {
        // It floats over the transcript, so it is painted on every scrolled frame: kept.
        QPainter painter(this);
        const auto theme = ViewEnvironment::windowTheme(*this);
        const ChatPalette palette = ChatPalette::of(*this);
        // Without a window theme the dark shadow strength is used, and the face falls back to the
        // widget's own window colour.
        const double shadow = !theme || theme->isDark ? Bottom::shadowDark : Bottom::shadowLight;
        const QColor face = theme ? theme->background : this->palette().color(QPalette::Window);
        // The name lists the values the drawing takes from the theme and palette. A colour used in
        // the lambda but left out here could leave the old picture showing after a theme change.
        const QString look = QStringLiteral("bottom button ") + QString::number(shadow) + u' ' +
                             QString::number(face.rgba(), 16) + u' ' + QString::number(palette.border.rgba(), 16) +
                             u' ' + QString::number(palette.secondary.rgba(), 16);
        ChatItemKit::paintKept(painter, rect(), look, [&](QPainter& onto, const QRectF& box) {
            onto.setRenderHint(QPainter::Antialiasing);
            // circle() is in the button's own coordinates, so the painter moves to the box it was
            // given before anything is drawn.
            onto.translate(box.topLeft());
            paintSoftShadow(onto, circle(), Bottom::size / 2.0, Bottom::shadowRadius, Bottom::shadowOffset, shadow);
            onto.setBrush(face);
            onto.setPen(QPen(palette.border, Bottom::border));
            // A pen covers half its width on either side of the outline; drawing the ellipse in by
            // that half keeps the border inside the circle.
            const double inset = Bottom::border / 2;
            onto.drawEllipse(circle().adjusted(inset, inset, -inset, -inset));
            // The symbol is asked for in device pixels and drawn at its size in points: at a ratio
            // of 2, a symbol of 10 points is an image of 20 pixels shown 10 wide.
            const int glyph = int(Bottom::symbolSize * devicePixelRatioF());
            const QImage arrow =
                ChatItemKit::symbolImage(QStringLiteral("arrow.down"), QSize(glyph, glyph), palette.secondary);
            if (!arrow.isNull()) {
                const QSizeF shown = QSizeF(arrow.size()) / devicePixelRatioF();
                onto.drawImage(QRectF(circle().center() - QPointF(shown.width() / 2, shown.height() / 2), shown),
                               arrow);
            }
        });
    }

private:
    // The shadow spreads by its radius and is shifted by its offset, so both count towards the
    // room around the circle.
    static constexpr int margin = Bottom::shadowRadius + Bottom::shadowOffset;
    QRectF circle() const { return QRectF(margin, margin, Bottom::size, Bottom::size); }
};

// Stands in seenEntries_ for a chat that settled without rows. The leading null character sets it
// apart from row ids made of ordinary text.
const QString ChatView::emptyMarker = QChar(0) + QStringLiteral("empty");

// services.executor must be set; desktop and clock fall back to the shared ones. The conversation
// is held by reference and must outlive the view, whose destructor may still stop it.
ChatView::ChatView(ChatConversation& conversation, std::optional<AgentActivity> activity, int focusRequest,
                   bool readOnly, std::optional<ChatContext> context, std::function<void()> openTerminal,
                   Services services, QWidget* parent)
    : QWidget(parent), conversation_(conversation), activity_(std::move(activity)), readOnly_(readOnly),
      openTerminal_(std::move(openTerminal)), executor_(*services.executor),
      desktop_(services.desktop ? *services.desktop : Platform::DesktopSettings::system()),
      clock_(services.clock ? *services.clock : IndicatorClock::shared()) {
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);

    transcriptArea_ = new QWidget;
    auto* stack = new QGridLayout(transcriptArea_);
    stack->setContentsMargins(0, 0, 0, 0);
    // The list names rows by index, and both callbacks look that index up in decorations(). Its
    // rows must therefore match the decorations one for one, which refreshRows sees to.
    list_ =
        new ChatTranscriptList([this](std::size_t index, QWidget* parent) { return buildRow(index, parent); },
                               [this](std::size_t index, QWidget* row) { return refreshRow(index, row); }, executor_);
    list_->setLoadOlder([this] { conversation_.loadOlder(); });
    // Only the row's direct children are searched, so a reveal nested deeper is not taken for the
    // row's own. A row without one counts as uncovered.
    list_->setCover([](const QWidget& row) {
        const auto* reveal = row.findChild<ChatReveal*>(QString(), Qt::FindDirectChildrenOnly);
        return reveal ? reveal->coveredFrom() : std::nullopt;
    });
    ChatEnvironment::setConversation(*list_, &conversation_);
    stack->addWidget(list_, 0, 0);
    loadingArc_ = new SpinningArc(QColor(), View::loadingArcLine, clock_);
    loadingArc_->setFixedSize(View::loadingArc, View::loadingArc);
    loadingArc_->setAccessibleName(QStringLiteral("Loading…"));
    stack->addWidget(loadingArc_, 0, 0, Qt::AlignCenter);
    // Under the rows, not over them: while it shows, the transcript ends above it, so no text
    // is hidden behind it.
    bottomButton_ = new ChatBottomButton(transcriptArea_);
    stack->setSpacing(0);
    stack->addWidget(bottomButton_, 1, 0, Qt::AlignHCenter);
    connect(bottomButton_, &QAbstractButton::clicked, this, [this] { list_->scrolling().returnToBottom(); });

    status_ = new ChatStatusRow(clock_);
    list_->setHead(status_);
    bottomSpacer_ = new QWidget;
    bottomSpacer_->setFixedHeight(ChatStyle::Transcript::bottomSpacer);

    emptyHeader_ = new QWidget;
    auto* header = new QVBoxLayout(emptyHeader_);
    header->setContentsMargins(View::emptyHeaderPadding, 0, View::emptyHeaderPadding, View::emptyHeaderBottom);
    header->setSpacing(View::emptyHeaderSpacing);
    auto* mark = new AgentMark(conversation_.agent());
    mark->setFixedSize(View::emptyMark, View::emptyMark);
    header->addWidget(mark, 0, Qt::AlignHCenter);
    auto* title = emptyTitle_ = new ChatLineText(ChatComposerArea::emptyTitle(context),
                                                 ChatItemKit::systemFont(View::emptyTitleSize, QFont::DemiBold),
                                                 paletteRole(&ChatPalette::text), Qt::ElideRight);
    title->setObjectName(QStringLiteral("emptyTitle"));
    header->addWidget(title, 0, Qt::AlignHCenter);

    // This stretch and the one added last must remain the first and last items of the layout:
    // refreshLayout finds them by position.
    body_->addStretch(0);
    body_->addWidget(transcriptArea_, 1);
    body_->addWidget(emptyHeader_);
    // A read-only chat has no composer, so composer_ stays null and the methods that use it check
    // for that.
    if (!readOnly_) {
        voice_ = services.voice;
        ChatComposerServices composing{&executor_, &clock_, services.style ? services.style : &InterfaceStyle::shared(),
                                       services.defaults ? services.defaults : &Platform::UserDefaults::standard(),
                                       voice_};
        composer_ = new ChatComposerArea(conversation_, context, openTerminal_, composing, this);
        setAcceptDrops(true);
        composer_->setFocusRequest(focusRequest);
        composerFrame_ = new QWidget;
        auto* frame = new QHBoxLayout(composerFrame_);
        // The composer widget includes room for its shadow, so the margins shrink by that room to
        // put the visible edge, not the widget's, at the wanted distance.
        const int room = ChatStyle::Composer::shadowRoom;
        frame->setContentsMargins(View::composerHorizontal - room, View::composerTop, View::composerHorizontal - room,
                                  View::composerBottom - room);
        // The stretches have factor 0 and the composer 1, so the composer grows first; once it
        // reaches its maximum width, the two sides share what is left and centre it.
        frame->addStretch(0);
        frame->addWidget(composer_, 1);
        frame->addStretch(0);
        body_->addWidget(composerFrame_);
        // Sending leaves the empty layout at once, before the transcript has an item to show.
        connect(composer_, &ChatComposerArea::sent, this, [this] {
            leftEmptyLayout_ = true;
            refresh();
        });
        connect(composer_, &ChatComposerArea::newConversationStarted, this, [this] {
            leftEmptyLayout_ = false;
            refresh();
        });
        // The model names appear in the composer alone, so these signals spare the rows a refresh.
        for (auto signal : {&ChatConversation::screenModelChanged, &ChatConversation::previousModelChanged})
            connect(&conversation_, signal, this, [this] { refreshComposer(); });
    }
    body_->addStretch(0);

    const auto changed = [this] { refresh(); };
    connect(&conversation_, &ChatConversation::transcriptChanged, this, [this] {
        // Each signal's change is added to those not yet shown, because the posted refresh may
        // cover several signals and rows_ needs one change that spans them all.
        itemsChange_ = itemsChange_.followedBy(conversation_.transcript().itemsChange);
        refreshSoon();
    });
    // These refresh directly. If a transcript change is waiting, such a refresh uses it up, and
    // the posted one then finds nothing changed.
    for (auto signal : {&ChatConversation::failureChanged, &ChatConversation::pendingMessageChanged,
                        &ChatConversation::isLoadingOlderChanged, &ChatConversation::isAnsweringChanged})
        connect(&conversation_, signal, this, changed);
    connect(&conversation_, &ChatConversation::menuChanged, this, [this] {
        list_->scrolling().menuChanged();
        refresh();
    });
    // The lambda keeps the previous path itself. Going from one path straight to another allows
    // the empty layout again, but getting a first path does not: from "a" to "b" resets the flag,
    // from "" to "a" leaves it, and so does "a" to "" to "b".
    connect(&conversation_, &ChatConversation::pathChanged, this, [this, path = conversation_.path()]() mutable {
        const QString now = conversation_.path();
        if (!path.isEmpty() && !now.isEmpty() && path != now) leftEmptyLayout_ = false;
        path = now;
        refresh();
    });
    // Settling decides which rows count as seen, hence a full refresh; reaching or leaving the
    // bottom changes just the overlays.
    connect(&list_->scrolling(), &ChatScrolling::settledChanged, this, changed);
    connect(&list_->scrolling(), &ChatScrolling::atBottomChanged, this, [this] { refreshOverlays(); });
    connect(&desktop_, &Platform::DesktopSettings::reducesMotionChanged, this, changed);
    // Set before the first refresh, so a chat that opens with items is not mistaken for an empty
    // one that just received its first.
    hadItems_ = !conversation_.transcript().items.empty();
    refresh();
}

ChatView::~ChatView() {
    // When a shown view is destroyed, the base class hides it after this part is gone, so
    // hideEvent here would not run and the conversation has to be stopped now.
    if (isShown_) conversation_.stop();
}

std::optional<AgentStatus> ChatView::status() const {
    return activity_ ? std::optional(activity_->status) : std::nullopt;
}

bool ChatView::isBusy() const { return ChatStepGroups::isBusy(status()); }

// An absent status compares unequal, so true also means that activity_ holds a value; refreshTail
// relies on this when it reads the detail.
bool ChatView::needsInput() const { return status() == AgentStatus::needsInput; }

void ChatView::setActivity(std::optional<AgentActivity> activity) {
    if (activity == activity_) return;
    // Compared before the new activity is moved in, as status() reads the old one. A change of
    // detail or model alone refreshes the view without telling the scrolling.
    const bool statusChanged = status() != (activity ? std::optional(activity->status) : std::nullopt);
    activity_ = std::move(activity);
    if (statusChanged) list_->scrolling().statusChanged();
    refresh();
    restartPolling();
}

void ChatView::setContext(std::optional<ChatContext> context) {
    // The title is set first because the context is moved into the composer afterwards.
    emptyTitle_->setText(ChatComposerArea::emptyTitle(context));
    if (composer_) composer_->setContext(std::move(context));
}

bool ChatView::showsEmptyLayout() const {
    const ChatTranscript& transcript = conversation_.transcript();
    // An empty list of items is not enough: the transcript must be loaded and have nothing older,
    // or a chat still loading would briefly pass for a new one.
    return !readOnly_ && !leftEmptyLayout_ && !conversation_.pendingMessage() && transcript.isLoaded &&
           transcript.items.empty() && !transcript.hasOlder && !conversation_.failure() && !isBusy();
}

// The card is kept for reuse once made, so its existence does not tell whether it is showing; the
// status does.
ChatPromptCard* ChatView::promptCard() const { return needsInput() ? promptCard_ : nullptr; }

ChatWorkingLine* ChatView::workingLine() const {
    return std::find(shownTail_.begin(), shownTail_.end(), workingLine_) != shownTail_.end() ? workingLine_ : nullptr;
}

std::vector<QWidget*> ChatView::fadedBubbles() const { return faded_; }

// isHidden() tells whether the button itself was hidden, so the answer holds even while the window
// is not on screen.
QWidget* ChatView::bottomButton() const { return bottomButton_->isHidden() ? nullptr : bottomButton_; }

QWidget* ChatView::loadingArc() const { return loadingArc_->isHidden() ? nullptr : loadingArc_; }

// Order matters here. The scrolling gets its facts before the rows change, and the layout is
// chosen before the rows are laid out in it. The first items to arrive in an empty chat also end
// its empty layout for good, until a new conversation or another path allows it again.
void ChatView::refresh() {
    const ChatTranscript& transcript = conversation_.transcript();
    const bool hasItems = !transcript.items.empty();
    if (hasItems && !hadItems_) leftEmptyLayout_ = true;
    hadItems_ = hasItems;
    ChatScrollFacts facts;
    facts.failed = conversation_.failure().has_value();
    facts.loaded = transcript.isLoaded;
    facts.empty = !hasItems;
    facts.hasOlder = transcript.hasOlder;
    facts.isLoadingOlder = conversation_.isLoadingOlder();
    facts.start = transcript.start;
    if (!transcript.rows.empty()) facts.lastRowAt = transcript.rows.back().at;
    // Until the first showEvent has called appear(), the scrolling gets no updates.
    if (hasAppeared_) list_->scrolling().update(facts);
    refreshLayout();
    // Rows that leave from the top of a held window move the offset up; that is no scroll of the user's.
    const bool wasAtBottom = list_->scrolling().isAtBottom();
    refreshRows();
    if (wasAtBottom && !list_->scrolling().isAtBottom()) list_->scrolling().returnToBottom();
}

void ChatView::refreshSoon() {
    // The batches that come before the loop is back are shown by one refresh.
    if (std::exchange(refreshPosted_, true)) return;
    // With the view as context object, Qt discards the posted call if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refreshing, so a change that arrives during the refresh can post
            // another.
            refreshPosted_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void ChatView::refreshLayout() {
    const bool empty = showsEmptyLayout();
    transcriptArea_->setVisible(!empty);
    emptyHeader_->setVisible(empty);
    // In the empty layout both outer stretches take equal shares and centre the header and
    // composer; otherwise they fall to 0 and the transcript takes the height.
    body_->setStretch(0, empty ? 1 : 0);
    body_->setStretch(body_->count() - 1, empty ? 1 : 0);
    refreshComposer();
}

void ChatView::refreshComposer() {
    if (!composer_) return;
    const bool empty = showsEmptyLayout();
    const int room = 2 * ChatStyle::Composer::shadowRoom;
    // The limit is meant for the visible composer, so the shadow room on both sides is added: a
    // limit of 700 with 10 a side would let the widget be 720 wide.
    composer_->setMaximumWidth((empty ? View::emptyComposerWidth : ChatStyle::Composer::maximumWidth) + room);
    composer_->setEmptyLayout(empty);
    composer_->setStatus(status());
    composer_->setModelLabel(modelLabel());
}

void ChatView::setFocusRequest(int request) {
    if (composer_) composer_->setFocusRequest(request);
}

std::optional<ChatModelState> ChatView::modelLabel() const {
    // What the transcript recorded wins over the other sources. Agent kinds other than the two
    // tested below get no label unless one was recorded.
    if (auto recorded = ChatModelState::recorded(conversation_.transcript().rows)) return recorded;
    const AgentKind agent = conversation_.agent();
    if (agent != AgentKind::claude && agent != AgentKind::codex) return std::nullopt;
    const auto& screen = conversation_.screenModel();
    const auto& previous = conversation_.previousModel();
    ChatModelState label;
    if (activity_ && activity_->model)
        label.name = ChatModelName::displayName(*activity_->model);
    else if (screen && !screen->name.isEmpty())
        label.name = screen->name;
    else if (previous)
        label.name = previous->name;
    else
        label.name = QStringLiteral("Model");
    // The effort is chosen apart from the name, so the two can differ in source: a name from the
    // activity may stand beside the previous model's effort when the screen gives none.
    label.effort = screen && screen->effort ? screen->effort : previous ? previous->effort : std::nullopt;
    return label;
}

void ChatView::refreshRows() {
    const std::vector<ChatItem>& items = conversation_.transcript().items;
    // Taking the pending change leaves "nothing changed" in its place, so a refresh for another
    // reason keeps the rows and does not apply the same change twice.
    const ChatTranscriptRows::Change change =
        rows_.update(items, std::exchange(itemsChange_, ItemsChange::none(items.size())));
    rowsMade_ += change.made;
    // This has to come before setRows, which may build rows, and buildRow reads reveal_ to decide
    // whether a row is uncovered gradually.
    refreshSeen();
    refreshStatusRow();
    refreshTail();
    const auto rowsOf = [this](std::size_t from, std::size_t to) {
        std::vector<ChatTranscriptList::Row> rows;
        rows.reserve(to - from);
        for (std::size_t i = from; i < to; ++i)
            rows.push_back({decorations()[i].id(), decorations()[i].segment.lastItemID()});
        return rows;
    };
    // Rows at the front and those after the kept ones are described anew, the kept ones merely
    // counted. With front 1, kept 5 and 8 decorations, the list receives row 0, the count 5, and
    // rows 6 and 7.
    const std::size_t kept = change.front + change.kept;
    list_->setRows({change.dropped, rowsOf(0, change.front), change.kept, rowsOf(kept, decorations().size())});
    refreshOverlays();
}

// Rows present when the chat first settles count as seen; later ones, but the user's own
// messages, are revealed as they come.
void ChatView::refreshSeen() {
    const bool settled = list_->scrolling().isSettled();
    qsizetype lastSeen = -1;
    bool found = false;
    // The search runs from the end, and rows after the newest seen one are candidates for a
    // reveal. With rows A, B, C and B seen, C is revealed; A, which may have come with an older
    // page, is not.
    for (qsizetype i = qsizetype(decorations().size()) - 1; i >= 0; --i) {
        if (seenEntries_.contains(decorations()[std::size_t(i)].id())) {
            found = true;
            lastSeen = i;
            break;
        }
    }
    // The marker counts as found but leaves lastSeen at -1, so in a chat that settled empty the
    // first rows to come are new.
    if (!found) found = seenEntries_.contains(emptyMarker);
    // Covers the first settling and also a transcript whose seen rows are all gone: the present
    // rows become the seen ones, and nothing is revealed.
    if (settled && !found) {
        seenEntries_.clear();
        for (const ChatDecoration& decoration : decorations()) seenEntries_.insert(decoration.id());
        if (decorations().empty()) seenEntries_.insert(emptyMarker);
        found = true;
        lastSeen = qsizetype(decorations().size()) - 1;
    }
    // Emptied before the early return, so rows built while the chat is unsettled or motion is
    // reduced appear uncovered.
    reveal_.clear();
    if (!settled || desktop_.reducesMotion() || !found) return;
    for (std::size_t i = std::size_t(lastSeen + 1); i < decorations().size(); ++i) {
        const ChatDecoration& decoration = decorations()[i];
        const ChatItem* item = decoration.segment.item();
        if (item && std::holds_alternative<ChatUserMessage>(item->kind)) continue;
        if (!seenEntries_.contains(decoration.id())) reveal_.insert(decoration.id());
    }
}

void ChatView::refreshStatusRow() {
    const ChatTranscript& transcript = conversation_.transcript();
    // The first match wins: a failure hides the note about older messages, and "no messages" needs
    // a loaded, idle chat with nothing pending.
    if (const auto& failure = conversation_.failure())
        status_->setState(ChatStatusRow::State::failure, *failure);
    else if (transcript.hasOlder)
        status_->setState(ChatStatusRow::State::loadingOlder);
    else if (transcript.isLoaded && transcript.items.empty() && !conversation_.pendingMessage() && !isBusy())
        status_->setState(ChatStatusRow::State::noMessages);
    else
        status_->setState(ChatStatusRow::State::none);
}

QWidget* ChatView::fadedBubble(const QString& text, bool isQueued) {
    ChatUserMessage message;
    message.text = text;
    message.isQueued = isQueued;
    // The empty loader is fine since the message has no images. The bubble belongs to the list's
    // viewport as a child, yet refreshTail decides when it goes; the effect goes with the bubble.
    auto* bubble = new ChatUserBubble(message, {}, list_->viewport());
    auto* fade = new QGraphicsOpacityEffect(bubble);
    fade->setOpacity(View::fadedOpacity);
    bubble->setGraphicsEffect(fade);
    return bubble;
}

// Under the newest rows: queued and pending messages, the question card or the working
// line, and the clear space that ends the content.
void ChatView::refreshTail() {
    const ChatTranscript& transcript = conversation_.transcript();
    // Queued messages are shown while the agent is busy; in other states the queue counts as empty
    // and its bubbles go.
    const QStringList queue = isBusy() ? transcript.queued : QStringList();
    const std::optional<QString> pending = conversation_.pendingMessage();
    if (queue != shownQueue_ || pending != shownPending_) {
        // Deletion is deferred because the list still holds these widgets until setTail. It also
        // keeps the old addresses in use while the new bubbles are made, so the comparison with
        // shownTail_ below cannot take a new bubble for an old one.
        for (QWidget* bubble : faded_) bubble->deleteLater();
        faded_.clear();
        for (const QString& text : queue) faded_.push_back(fadedBubble(text, true));
        if (pending) faded_.push_back(fadedBubble(*pending, false));
        shownQueue_ = queue;
        shownPending_ = pending;
    }
    std::vector<QWidget*> tail = faded_;
    if (needsInput()) {
        if (!promptCard_)
            promptCard_ = new ChatPromptCard(
                [this](const TerminalMenu::Option& option) {
                    Platform::launch(&conversation_, conversation_.answer(option));
                },
                openTerminal_, this);
        std::optional<QString> detail;
        if (activity_->detail) detail = AgentPresentation::phrase(*activity_->detail);
        promptCard_->setInputs(detail, conversation_.menu(), conversation_.isAnswering());
        tail.push_back(promptCard_);
    }
    const ChatTool* newestTool = transcript.items.empty() ? nullptr : transcript.items.back().tool();
    // While the newest item is a tool still running, the working line is left out.
    const bool waitsOnTool = newestTool && newestTool->status == ChatTool::Status::running;
    if (status() == AgentStatus::working && !waitsOnTool) {
        if (!workingLine_) workingLine_ = new ChatWorkingLine(clock_, this);
        workingLine_->setPhrase(activity_->detail ? AgentPresentation::phrase(*activity_->detail)
                                                  : QStringLiteral("Working…"));
        tail.push_back(workingLine_);
    }
    // The spacer is last in every tail, so the content ends with clear space even when nothing
    // else follows the rows.
    tail.push_back(bottomSpacer_);
    // The comparison is by widget, so a new phrase or menu in a kept widget does not reset the
    // tail.
    if (tail != shownTail_) {
        shownTail_ = tail;
        list_->setTail(std::move(tail));
    }
}

void ChatView::refreshOverlays() {
    const ChatScrolling& scrolling = list_->scrolling();
    // Until the scrolling has settled, the rows and the scroll bar stay out of sight and the
    // loading arc takes their place, so the search for the starting position is not seen.
    list_->viewport()->setVisible(scrolling.isSettled());
    list_->setVerticalScrollBarPolicy(scrolling.isSettled() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    loadingArc_->setColor(ChatPalette::of(*this).secondary);
    loadingArc_->setVisible(!scrolling.isSettled());
    bottomButton_->setVisible(scrolling.showsBottomButton());
    bottomButton_->raise();
}

QWidget* ChatView::buildRow(std::size_t index, QWidget* parent) {
    ChatRowActions actions;
    // The actions carry a tool or an id, never the index, because a row's index shifts when rows
    // come or go before it.
    actions.openSubagent = [this](const ChatTool& tool) { openSubagent(tool); };
    actions.togglePresentation = [this](const QString& groupID) { togglePresentation(groupID); };
    actions.toggle = [this](const QString& stepID) { toggleStep(stepID); };
    actions.executor = &executor_;
    auto* row = new ChatRow(conversation_.agent(), std::move(actions), parent);
    // The row gets its content before the reveal is attached to it.
    refreshRow(index, row);
    const QString id = decorations()[index].id();
    // The id is captured by value, as the callback may run after the decorations have changed.
    // Once it has marked the row as seen, refreshSeen no longer chooses it for a reveal.
    auto* reveal = new ChatReveal(*row, reveal_.contains(id), [this, id] { seenEntries_.insert(id); }, executor_);
    connect(reveal, &ChatReveal::coverMoved, list_, &ChatTranscriptList::coverMoved);
    return row;
}

bool ChatView::refreshRow(std::size_t index, QWidget* widget) {
    const ChatDecoration& decoration = decorations()[index];
    ChatRowInputs inputs;
    inputs.segment = decoration.segment;
    if (const auto* steps = decoration.segment.steps())
        inputs.presentation = groups_.presentation(steps->id, index + 1 == decorations().size(), status());
    inputs.waitingID = ChatStepGroups::waitingID(conversation_.transcript().items, status());
    inputs.expanded = groups_.expanded();
    // The cast holds because the list hands back widgets that buildRow made.
    return static_cast<ChatRow*>(widget)->setContent(decoration, std::move(inputs));
}

void ChatView::togglePresentation(const QString& groupID) {
    // This must be the same test for the last row as in refreshRow, so that the toggle starts from
    // the presentation the user sees.
    const bool isLast = !decorations().empty() && decorations().back().segment.steps() &&
                        decorations().back().segment.steps()->id == groupID;
    groups_.togglePresentation(groupID, isLast, status());
    // No items changed, but setRows still refreshes the built rows, which brings the new group
    // state to the screen.
    refreshRows();
}

void ChatView::toggleStep(const QString& stepID) {
    groups_.toggleExpanded(stepID);
    refreshRows();
}

QString ChatView::subagentTitle(const ChatTool& tool) {
    // With detail "Explore" and subject "Find tests" the title is "Explore · Find tests"; without
    // a detail it is the subject alone.
    return tool.detail ? *tool.detail + QStringLiteral(" · ") + tool.subject : tool.subject;
}

void ChatView::openSubagent(const ChatTool& tool) {
    std::unique_ptr<ChatConversation> conversation = conversation_.subagentConversation(tool);
    // A tool for which no conversation comes back opens nothing. Otherwise the sheet takes over
    // ownership of the conversation and is itself deleted on closing.
    if (!conversation) return;
    Services services{&executor_, &desktop_, &clock_};
    auto* sheet = new SubagentChatSheet({tool.id, subagentTitle(tool), std::move(conversation)}, services, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, sheet, &QWidget::close);
    subagentSheet_ = sheet;
    sheet->open();
}

void ChatView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // hideEvent ignores hiding by the window system, so restoring a minimised window arrives here
    // with isShown_ still true and must not start the conversation twice.
    if (isShown_) return;
    isShown_ = true;
    conversation_.start();
    // The scrolling is introduced to the chat on the first showing alone; later ones continue from
    // the state it has. The facts are read after start(), so they include whatever that call
    // changed at once.
    if (!hasAppeared_) {
        hasAppeared_ = true;
        ChatScrollFacts facts;
        const ChatTranscript& transcript = conversation_.transcript();
        facts.failed = conversation_.failure().has_value();
        facts.loaded = transcript.isLoaded;
        facts.empty = transcript.items.empty();
        facts.hasOlder = transcript.hasOlder;
        facts.isLoadingOlder = conversation_.isLoadingOlder();
        facts.start = transcript.start;
        if (!transcript.rows.empty()) facts.lastRowAt = transcript.rows.back().at;
        list_->scrolling().appear(facts);
    }
    restartPolling();
}

void ChatView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Spontaneous events come from the window system, for example when the window is minimised;
    // the conversation and the polling then go on.
    if (event->spontaneous() || !isShown_) return;
    isShown_ = false;
    conversation_.stop();
    // A recording never outlives its chat.
    if (voice_) voice_->cancel();
    // Both loops compare their generation after each pause and end when it has moved on. Clearing
    // the recorded state lets restartPolling begin anew at the next showing, even if the need for
    // input is unchanged.
    ++pollGeneration_;
    pollingNeedsInput_.reset();
}

void ChatView::dragEnterEvent(QDragEnterEvent* event) {
    // A drag is accepted if it carries URLs and there is a composer to attach them to.
    if (composer_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ChatView::dropEvent(QDropEvent* event) {
    if (!composer_) return;
    composer_->attachFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}

void ChatView::restartPolling() {
    // An activity change that leaves the need for input as it was keeps the running loops. After
    // hiding, the recorded value is empty and equals neither true nor false.
    if (!isShown_ || pollingNeedsInput_ == needsInput()) return;
    pollingNeedsInput_ = needsInput();
    // Both tasks get the same generation and sort out between them which has work: with input
    // needed the menu is polled, otherwise the screen is, unless the chat is read-only.
    const int generation = ++pollGeneration_;
    Platform::launch(this, pollMenu(generation));
    Platform::launch(this, pollScreen(generation));
}

Platform::Task<> ChatView::pollMenu(int generation) {
    if (!needsInput()) {
        // A menu from an earlier question is cleared once no input is needed, so its options do
        // not linger.
        conversation_.clearMenu();
        co_return;
    }
    while (generation == pollGeneration_) {
        auto refreshed = conversation_.refreshMenu();
        co_await refreshed;
        // The pause starts after the refresh is done, so the refreshes of one loop never overlap;
        // a slow one lengthens the interval.
        auto wait = Platform::pause(executor_, milliseconds(View::menuPoll));
        co_await wait;
    }
}

Platform::Task<> ChatView::pollScreen(int generation) {
    if (readOnly_ || needsInput()) co_return;
    // A loop that is pausing when its generation is retired wakes once more, fails this test and
    // ends without another refresh.
    while (generation == pollGeneration_) {
        auto refreshed = conversation_.refreshScreen();
        co_await refreshed;
        auto wait = Platform::pause(executor_, milliseconds(View::screenPoll));
        co_await wait;
    }
}
