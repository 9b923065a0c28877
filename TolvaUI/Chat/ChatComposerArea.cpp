/*
 * Lays out a chat's message composer and keeps it in step with its conversation. The conversation
 * holds the draft, attachments, suggestions and send error: edits go there, and its change signals
 * bring field, strip, toolbar and error line up to date. refresh() works out the visible state
 * afresh from conversation, status and voice input, whatever has changed. The suggestion list is a
 * child of the window rather than of this widget, so its place, visibility and lifetime are looked
 * after here, with an event filter on the widgets between. Sending and starting a new conversation
 * run as coroutines.
 */
#include "TolvaUI/Chat/ChatComposerArea.h"

#include "Platform/Async/MainTask.h"
#include "TolvaCore/Chat/ChatAttachmentFiles.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/VisibleName.h"
#include "TolvaCore/Voice/VoiceInput.h"
#include "TolvaUI/Chat/ChatComposerToolbar.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/ChatViewRows.h"
#include "TolvaUI/Composer/ChatAttachmentStrip.h"
#include "TolvaUI/Composer/ChatSuggestionList.h"
#include "TolvaUI/Composer/ChatVoiceArea.h"
#include "TolvaUI/Composer/ComposerChip.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace Composer = ChatStyle::Composer;

namespace {

// The first word of a prompt: trimmed, split at spaces.
QString firstWord(const QString& draft) {
    // Line breaks inside the draft do not split it: "/model fast" gives "/model", while a word
    // followed by a line break keeps the break and what comes after it up to the next space.
    const QStringList words = draft.trimmed().split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.front();
}

// Made without a parent; inserting it into the context line gives it one.
QWidget* contextLabel(const QString& name, const QString& symbol, const QString& text) {
    auto* label = new QWidget;
    label->setObjectName(name);
    auto* line = new QHBoxLayout(label);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(Composer::labelSpacing);
    line->addWidget(new ChatSymbol(symbol, Composer::contextSize, paletteRole(&ChatPalette::tertiary)));
    line->addWidget(
        new ChatLineText(text, ChatItemKit::systemFont(Composer::contextSize), paletteRole(&ChatPalette::tertiary)));
    return label;
}

}  // namespace

// The conversation is kept by reference and must outlive this widget. Field frame and toolbar are
// built before the voice area, which is given both, and the first refresh() waits until they all
// exist. The suggestion list is made only when there is something to suggest.
ChatComposerArea::ChatComposerArea(ChatConversation& conversation, std::optional<ChatContext> context,
                                   std::function<void()> openTerminal, ChatComposerServices services, QWidget* parent)
    : QWidget(parent), conversation_(conversation), context_(std::move(context)),
      openTerminal_(std::move(openTerminal)), services_(services) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    // Leaves room at the sides and below for the shadow that paintEvent() draws around the box.
    column->setContentsMargins(Composer::shadowRoom, 0, Composer::shadowRoom, Composer::shadowRoom);
    column->setSpacing(Composer::spacing);

    errorLine_ = new QWidget;
    auto* error = new QHBoxLayout(errorLine_);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(Style::Spacing::xSmall);
    const ChatColorRole failed = [](const QWidget&) { return ChatItemKit::statusColor(AgentStatus::failed); };
    error->addWidget(new ChatSymbol(QStringLiteral("exclamationmark.triangle.fill"), Composer::errorSize, failed));
    errorText_ = new QLabel;
    errorText_->setFont(ChatItemKit::systemFont(Composer::errorSize));
    errorText_->setWordWrap(true);
    QPalette colours = errorText_->palette();
    colours.setColor(QPalette::WindowText, ChatItemKit::statusColor(AgentStatus::failed));
    errorText_->setPalette(colours);
    error->addWidget(errorText_, 1);
    column->addWidget(errorLine_);

    box_ = new QWidget;
    // The filter sends clicks on the box to the field and notices when the box moves, so the
    // suggestion list can follow.
    box_->installEventFilter(this);
    auto* inside = new QVBoxLayout(box_);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(0);

    contextRow_ = new QWidget;
    contextRow_->setMinimumHeight(Composer::contextHeight);
    auto* contextLine = contextLine_ = new QHBoxLayout(contextRow_);
    contextLine->setContentsMargins(Composer::contextLeading, Composer::contextTop, Composer::contextTrailing, 0);
    contextLine->setSpacing(Composer::contextSpacing);
    // Called before the stretch is added; later calls insert at the front by index, so the labels
    // stay left of the stretch and the button.
    refreshContext();
    contextLine->addStretch(1);
    contextLine->addSpacing(Style::Spacing::small);
    newConversation_ = new ComposerChip({});
    newConversation_->content().addWidget(
        new ComposerSymbol(QStringLiteral("square.and.pencil"), Composer::contextSize));
    ChatLineText* title = composerLine(ChatItemKit::systemFont(Composer::contextSize, QFont::Medium));
    title->setText(QStringLiteral("New Conversation"));
    newConversation_->content().addWidget(title);
    newConversation_->setToolTip(QStringLiteral("New Conversation"));
    connect(newConversation_, &QAbstractButton::clicked, this, [this] {
        // The lambda captures nothing and takes self as a parameter: parameters are copied into
        // the coroutine's frame, while captures would go with the temporary lambda at the first
        // suspension.
        Platform::launch(this, [](ChatComposerArea* self) -> Platform::Task<> {
            auto started = self->conversation_.newConversation();
            const bool fresh = co_await started;
            // When no new conversation was started, nothing is announced and the focus stays where
            // it is.
            if (!fresh) co_return;
            emit self->newConversationStarted();
            ++self->localFocus_;
            self->focusField();
        }(this));
    });
    contextLine->addWidget(newConversation_);
    inside->addWidget(contextRow_);

    strip_ = new ChatAttachmentStrip([this](const QUuid& id) { conversation_.removeAttachment(id); });
    auto* stripFrame = new QWidget;
    auto* stripLine = new QVBoxLayout(stripFrame);
    stripLine->setContentsMargins(Composer::stripHorizontal, Composer::stripTop, Composer::stripHorizontal, 0);
    stripLine->addWidget(strip_);
    strip_->setObjectName(QStringLiteral("attachments"));
    inside->addWidget(stripFrame);

    ChatInputField::Actions actions;
    actions.submit = [this] { sendDraft(); };
    // Pasted and dropped files both end in take(), so they share one notice.
    actions.onPasteFiles = [this](std::vector<ChatAttachment> pasted) {
        take(ChatAttachmentFiles::fitting(std::move(pasted),
                                          ChatAttachmentFiles::Room::beside(conversation_.attachments())));
    };
    actions.onKey = [this](ChatInputKey key) { return handleComposerKey(key); };
    field_ = new ChatInputField(std::move(actions), 0, Composer::fieldLines, *services_.style, *services_.executor);
    // Filled before draftEdited is connected, so taking over the stored draft is not reported back
    // as an edit.
    field_->setText(conversation_.draft());
    connect(field_, &ChatInputField::draftEdited, this, [this](const QString& text) { conversation_.setDraft(text); });
    // Carries a name but no attachment, so take() attaches nothing and only renews the notice.
    connect(field_, &ChatInputField::onPasteTooLarge, this,
            [this](const QString& name) { take(ChatAttachmentFiles{{}, {name}, {}}); });
    auto* fieldFrame = new QWidget;
    auto* fieldLine = new QVBoxLayout(fieldFrame);
    fieldLine->setContentsMargins(Composer::fieldHorizontal, Composer::fieldTop, Composer::fieldHorizontal,
                                  Composer::fieldBottom);
    fieldLine->addWidget(field_);
    fieldFrame->setObjectName(QStringLiteral("fieldFrame"));

    toolbar_ = new ChatComposerToolbar(conversation_, *this, services_);
    voiceArea_ = new ChatVoiceArea(
        services_.voice,
        [this](const QString& text) {
            // The spoken text goes into the conversation's draft, not straight into the field.
            conversation_.setDraft(VoiceInput::appending(text, conversation_.draft()));
            focusField();
        },
        fieldFrame, toolbar_, *services_.defaults, nullptr, *services_.executor);
    connect(voiceArea_, &ChatVoiceArea::activeChanged, this, [this] { refresh(); });
    inside->addWidget(voiceArea_);
    column->addWidget(box_);

    connect(&conversation_, &ChatConversation::draftChanged, this, [this] {
        // Drafts set from code, such as by insertToken() or voice input, reach the field here.
        field_->setText(conversation_.draft());
        conversation_.updateSuggestions();
        toolbar_->refresh();
    });
    connect(&conversation_, &ChatConversation::suggestionsChanged, this, [this] {
        // A new list starts at its first entry; the old index would point at an unrelated
        // suggestion.
        selectedSuggestion_ = 0;
        refreshSuggestions();
    });
    connect(&conversation_, &ChatConversation::attachmentsChanged, this, [this] {
        refresh();
        toolbar_->refresh();
    });
    for (auto signal : {&ChatConversation::sendErrorChanged, &ChatConversation::isSendingChanged})
        connect(&conversation_, signal, this, [this] {
            refresh();
            toolbar_->refresh();
        });
    // These changes concern the toolbar alone, so the rest of the area is left as it is.
    for (auto signal : {&ChatConversation::modeChanged, &ChatConversation::seenModesChanged,
                        &ChatConversation::isSwitchingModeChanged, &ChatConversation::panelChanged,
                        &ChatConversation::isPanelBusyChanged})
        connect(&conversation_, signal, toolbar_, &ChatComposerToolbar::refresh);
    if (services_.voice) connect(services_.voice, &VoiceInput::changed, this, [this] { refresh(); });
    refresh();
}

// The list is a child of the window, so Qt does not delete it along with this area. If the window
// went first, the guarded pointer is null and the delete does nothing.
ChatComposerArea::~ChatComposerArea() { delete suggestions_.data(); }

QString ChatComposerArea::emptyTitle(const std::optional<ChatContext>& context) {
    if (context && context->folder) return QStringLiteral("What should we work on in ") + *context->folder + u'?';
    return QStringLiteral("What should we work on?");
}

void ChatComposerArea::setContext(std::optional<ChatContext> context) {
    // Equal context returns early, which spares building the labels again.
    if (context == context_) return;
    context_ = std::move(context);
    refreshContext();
    refresh();
}

// The folder and the branch lead the context line.
void ChatComposerArea::refreshContext() {
    // The exchange leaves the pointer null when no new label follows, rather than pointing at a
    // deleted one. Deleting the widget also takes it out of the layout.
    delete std::exchange(folderLabel_, nullptr);
    delete std::exchange(branchLabel_, nullptr);
    int at = 0;
    if (context_ && context_->folder) {
        folderLabel_ = contextLabel(QStringLiteral("contextFolder"), QStringLiteral("folder"), *context_->folder);
        // With both labels the folder gets index 0 and the branch 1; a branch alone gets 0.
        contextLine_->insertWidget(at++, folderLabel_);
    }
    if (context_ && context_->branch) {
        branchLabel_ = contextLabel(QStringLiteral("contextBranch"), QStringLiteral("arrow.triangle.branch"),
                                    visibleName(*context_->branch));
        contextLine_->insertWidget(at, branchLabel_);
    }
}

void ChatComposerArea::setStatus(std::optional<AgentStatus> status) {
    status_ = status;
    toolbar_->setStatus(status);
    refresh();
}

void ChatComposerArea::setEmptyLayout(bool empty) {
    emptyLayout_ = empty;
    refresh();
}

void ChatComposerArea::setModelLabel(std::optional<ChatModelState> label) { toolbar_->setModelLabel(std::move(label)); }

void ChatComposerArea::setFocusRequest(int request) {
    // Only a changed number counts, so passing the same request again does not take the focus from
    // another widget.
    if (request == focusRequest_) return;
    focusRequest_ = request;
    focusField();
}

void ChatComposerArea::focusField() {
    // The sum lets requests from outside and from within both change the number: request 3 with a
    // local count of 2 gives 5, and after insertToken() 6. The direct setFocus() also serves
    // callers that leave the sum as it was, such as a click on the box.
    field_->setFocusRequest(focusRequest_ + localFocus_);
    field_->setFocus(Qt::OtherFocusReason);
}

bool ChatComposerArea::showsContextRow() const {
    // Outside the empty layout the row stays even without folder and branch, because it holds the
    // New Conversation button.
    return (context_ && (context_->folder || context_->branch)) || !emptyLayout_;
}

ComposerChip* ChatComposerArea::newConversationButton() const { return emptyLayout_ ? nullptr : newConversation_; }

ChatSuggestionList* ChatComposerArea::suggestionList() const {
    return suggestions_ && !suggestions_->isHidden() ? suggestions_ : nullptr;
}

// Does not touch the toolbar: callers whose change also concerns it refresh it themselves.
void ChatComposerArea::refresh() {
    const bool context = showsContextRow();
    contextRow_->setVisible(context);
    newConversation_->setVisible(!emptyLayout_);
    // A new conversation cannot be started while the agent works, waits for input, or a message is
    // being sent.
    const bool busy = status_ == AgentStatus::working || status_ == AgentStatus::needsInput;
    newConversation_->setEnabled(!busy && !conversation_.isSending());
    strip_->setAttachments(conversation_.attachments());
    // The frame is hidden rather than the strip alone, as its top margin would otherwise still
    // take up space.
    strip_->parentWidget()->setVisible(!conversation_.attachments().empty());
    if (auto* frame = field_->parentWidget()) {
        // The top margin depends on whether the context row stands above the field, so it is set
        // again whenever the row may have come or gone.
        frame->layout()->setContentsMargins(Composer::fieldHorizontal,
                                            context ? Composer::fieldTopUnderContext : Composer::fieldTop,
                                            Composer::fieldHorizontal, Composer::fieldBottom);
    }
    const bool listening = voiceArea_ && voiceArea_->isActive();
    // Listening goes before a pending answer, and both go before the usual prompt.
    field_->setPlaceholder(listening     ? QStringLiteral("Listening…")
                           : answering() ? QStringLiteral("Answer above, or in the terminal")
                                         : QStringLiteral("Message ") + displayName(conversation_.agent()));
    refreshError();
}

// The first error found wins: sending, then attaching, then voice. A lower one shows up once those
// above it are gone.
QString ChatComposerArea::errorText() const {
    if (const auto& sendError = conversation_.sendError()) return *sendError;
    if (attachError_) return *attachError_;
    if (services_.voice && !services_.voice->failureText().isEmpty()) return services_.voice->failureText();
    return {};
}

void ChatComposerArea::refreshError() {
    const QString message = errorText();
    errorText_->setText(message);
    errorLine_->setVisible(!message.isEmpty());
}

void ChatComposerArea::refreshSuggestions() {
    const std::vector<ChatCompletion>& suggestions = conversation_.suggestions();
    // Visibility is checked because the list, a child of the window, would otherwise appear for a
    // composer that is itself hidden. The list is hidden but kept for the next suggestions.
    if (suggestions.empty() || !isVisible()) {
        if (suggestions_) suggestions_->hide();
        return;
    }
    if (!suggestions_) {
        // The window is the parent because Qt clips a child to its parent, and the list reaches
        // beyond this area.
        suggestions_ = new ChatSuggestionList(
            suggestions, selectedSuggestion_,
            [this](const ChatCompletion& completion) { conversation_.accept(completion); }, window());
        // Ties the list to this area, whose subtree it stands outside of.
        ViewEnvironment::setOwner(*suggestions_, *this);
        followAncestors();
    } else {
        // The area may have moved to another window since. setParent() hides a widget, so the
        // show() below is needed even if the list was visible.
        if (suggestions_->parentWidget() != window()) suggestions_->setParent(window());
        suggestions_->setSuggestions(suggestions);
        suggestions_->setSelected(selectedSuggestion_);
    }
    // Placed before it is shown, so it does not appear at its old position first.
    placeSuggestions();
    suggestions_->show();
    suggestions_->raise();
}

// Above the box, its bottom 6 points over the box's top edge, or as far below it where the
// window has more room there; cut to the room there is.
void ChatComposerArea::placeSuggestions() {
    if (!suggestions_) return;
    const QWidget* host = suggestions_->parentWidget();
    const QRect box(box_->mapTo(host, QPoint(0, 0)), box_->size());
    const int wanted = std::min(suggestions_->sizeHint().height(), Composer::suggestionsHeight);
    // The lift includes the list's full height, so the difference is the gap alone: a height of
    // 200 and a lift of 206 would give 6.
    const int gap = Composer::suggestionsLift - Composer::suggestionsHeight;
    const int roomAbove = box.top() - gap;
    // QRect::bottom() is the last row inside the box, so 1 is added to get the first row below it.
    const int roomBelow = host->height() - (box.bottom() + 1 + gap);
    // Say the gap is 6, the list wants 200 and the box spans 100 to 160. Above there is room for
    // 94; in a window 500 high there is 334 below, so the list goes below at 166. In a window 246
    // high only 80 is left below, so it goes above, cut to 94.
    if (roomAbove >= wanted || roomAbove >= roomBelow) {
        // The lower bound of 0 keeps the height from turning negative when the box touches the
        // window's top.
        const int height = std::clamp(roomAbove, 0, wanted);
        suggestions_->setGeometry(box.left(), roomAbove - height, box.width(), height);
    } else {
        suggestions_->setGeometry(box.left(), box.bottom() + 1 + gap, box.width(), std::clamp(roomBelow, 0, wanted));
    }
}

// The box shifts within the window when a widget between them moves, without getting a move event
// itself, so the whole chain up to the list's parent is watched. The list must exist when this is
// called.
void ChatComposerArea::followAncestors() {
    // Installed again on a widget that has it, a filter is kept once.
    for (QWidget* at = box_; at && at != suggestions_->parentWidget(); at = at->parentWidget())
        at->installEventFilter(this);
    if (QWidget* host = suggestions_->parentWidget()) host->installEventFilter(this);
}

// Returns whether the key was spent on the suggestions, which is never the case while there are
// none.
bool ChatComposerArea::handleComposerKey(ChatInputKey key) {
    const std::vector<ChatCompletion>& suggestions = conversation_.suggestions();
    if (suggestions.empty()) return false;
    const int count = int(suggestions.size());
    switch (key) {
    // The selection stops at the ends instead of wrapping: with 3 entries it stays within 0 to 2.
    case ChatInputKey::up: selectedSuggestion_ = std::max(selectedSuggestion_ - 1, 0); break;
    case ChatInputKey::down: selectedSuggestion_ = std::min(selectedSuggestion_ + 1, count - 1); break;
    case ChatInputKey::tab:
    case ChatInputKey::enter: {
        // Taken as a copy, since accepting may replace the list it comes from. The bound keeps the
        // index inside a list that has become shorter.
        const ChatCompletion chosen = suggestions[std::size_t(std::min(selectedSuggestion_, count - 1))];
        conversation_.accept(chosen);
        return true;
    }
    case ChatInputKey::escape: conversation_.dismissSuggestions(); return true;
    }
    if (suggestions_) suggestions_->setSelected(selectedSuggestion_);
    return true;
}

void ChatComposerArea::insertToken(const QString& token) {
    const QString draft = conversation_.draft();
    // A slash goes to the front because sendDraft() looks for a command in the first word: "  fix
    // it " becomes "/fix it". Other tokens go to the end, set off by a space where none is there:
    // "see" and "@" give "see @".
    if (token == u'/') {
        // Spaces and tabs go from both ends; line breaks stay.
        qsizetype from = 0, to = draft.size();
        while (from < to && (draft[from] == u' ' || draft[from] == u'\t')) ++from;
        while (to > from && (draft[to - 1] == u' ' || draft[to - 1] == u'\t')) --to;
        conversation_.setDraft(token + draft.mid(from, to - from));
    } else if (draft.isEmpty() || draft.endsWith(u' ') || draft.endsWith(u'\n')) {
        conversation_.setDraft(draft + token);
    } else {
        conversation_.setDraft(draft + u' ' + token);
    }
    ++localFocus_;
    focusField();
}

void ChatComposerArea::attachFiles(const QList<QUrl>& files) {
    // An empty list leaves the earlier notice and the focus untouched.
    if (files.isEmpty()) return;
    take(ChatAttachmentFiles::read(files, ChatAttachmentFiles::Room::beside(conversation_.attachments())));
    focusField();
}

void ChatComposerArea::take(ChatAttachmentFiles files) {
    if (!files.attachments.empty()) conversation_.attach(std::move(files.attachments));
    const QString notice = files.notice();
    // The notice belongs to the latest files only: a call without one clears what the call before
    // left. The refresh() shows this even when nothing was attached and the attachments did not
    // change.
    attachError_ = notice.isEmpty() ? std::nullopt : std::optional(notice);
    refresh();
}

void ChatComposerArea::sendDraft() {
    // Errors of earlier attempts to attach or dictate are cleared first, so that they do not stand
    // beside a new message.
    attachError_.reset();
    if (services_.voice) services_.voice->dismissFailure();
    emit sent();
    bool opensPanel = false;
    // Read before the send starts, as is answering() below, because both describe the state the
    // user sent from. The whole word must match: "/model fast" fits a command "/model", "/models"
    // does not.
    const QString word = firstWord(conversation_.draft());
    for (const ChatCompletion& command : ChatCompletion::commands(conversation_.agent()))
        if (command.opensPanel && command.text == word) opensPanel = true;
    const bool waiting = answering();
    refresh();
    // The send belongs to the conversation: a chat switched to its terminal meanwhile must not
    // end it halfway, which would leave the conversation sending for good.
    std::function<void()> openTerminal = opensPanel ? openTerminal_ : nullptr;
    Platform::launch(
        &conversation_,
        [](ChatConversation& conversation, bool waiting, std::function<void()> openTerminal) -> Platform::Task<> {
            // The conversation, the flag and the callback are parameters, so the coroutine needs
            // nothing from this widget, which may be gone by the time the send ends.
            auto sending = conversation.send(waiting);
            co_await sending;
            // Empty unless the command opens a panel. The terminal opens only after the send has
            // ended without an error, so a failed command leaves the user in the chat with the
            // message.
            if (openTerminal && !conversation.sendError()) openTerminal();
        }(conversation_, waiting, std::move(openTerminal)));
}

void ChatComposerArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto theme = ViewEnvironment::windowTheme(*this);
    const ChatPalette palette = ChatPalette::of(*this);
    // The box is a direct child, so its geometry is already in this widget's coordinates. Shadow
    // and card are painted here because the shadow falls outside the box, where the box itself
    // could not draw.
    const QRectF shape = QRectF(box_->geometry());
    // Without a window theme the shadow for dark themes is used.
    const bool dark = !theme || theme->isDark;
    paintSoftShadow(painter, shape, Composer::radius, Composer::shadowRadius, Composer::shadowOffset,
                    dark ? Composer::shadowDark : Composer::shadowLight);
    ChatItemKit::paintCard(painter, shape, Composer::radius, palette.field, palette.fieldBorder, Composer::border);
}

void ChatComposerArea::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers a drop only after the drag was accepted, so drags without URLs never reach
    // dropEvent().
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ChatComposerArea::dropEvent(QDropEvent* event) {
    attachFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}

// Watches the box from the start, and the widgets around it once the list exists. It only reacts
// and passes the event on to the base class.
bool ChatComposerArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && event->type() == QEvent::MouseButtonPress) focusField();
    switch (event->type()) {
    case QEvent::Move:
    // Does nothing while no list has been made.
    case QEvent::Resize: placeSuggestions(); break;
    case QEvent::ParentChange:
        // Moved into another pane or window: the list follows to the new window.
        if (suggestions_) {
            // The list still belongs to the old window here. If that is no longer an ancestor, the
            // walk upwards goes on to the new top, so the new chain is watched before
            // refreshSuggestions() moves the list over.
            followAncestors();
            refreshSuggestions();
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool ChatComposerArea::event(QEvent* event) {
    // The floating list reads this area's colours but stands outside its subtree.
    if (event->type() == ViewEnvironment::changeEvent() && suggestions_) suggestions_->update();
    return QWidget::event(event);
}

void ChatComposerArea::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Suggestions that came while the area was hidden were held back and are shown now.
    refreshSuggestions();
}

void ChatComposerArea::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // As a child of the window, the list would otherwise stay on screen when this area is hidden.
    if (suggestions_) suggestions_->hide();
}
