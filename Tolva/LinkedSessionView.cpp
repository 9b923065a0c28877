/*
 * Shows one session that runs on another machine: a bar on top, and below it a document, a chat, a
 * terminal or a notice. The constructor and setInputs both end in refresh(), which brings the bar
 * up to date, then the content, then the unread mark. What to show is not stored but derived by
 * shows() from the inputs and the linked-sessions model; tab picks and the chat switch write to
 * that model. Content is kept between refreshes while a key describing it stays equal, and made
 * again when the key changes.
 */
#include "Tolva/LinkedSessionView.h"

#include "Platform/Desktop/SymbolImage.h"
#include "Projects/Panes/WorkspaceTabBar.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/Surface/TerminalView.h"
#include "Tolva/AgentChatTab.h"
#include "Tolva/TerminalChatSwitch.h"
#include "TolvaCore/Chat/ChatTranscript.h"
#include "TolvaUI/Chat/ChatRichText.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Links/ExternalLink.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int headerHeight = 36;
constexpr int headerPadding = 14;
constexpr int headerSpacing = 8;
constexpr double labelPoints = 12;

// The Mac's name and the project's, with the computer symbol, in one line cut in the middle.
class GuestLabel final : public QWidget {
public:
    explicit GuestLabel(QWidget* parent) : QWidget(parent) {
        QFont font = this->font();
        font.setPointSizeF(labelPoints);
        setFont(font);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text);
        update();
    }
    const QString& text() const { return text_; }

    // The symbol is a square as high as a text line, followed by half the header spacing. With a
    // line of 15 and text 100 wide, that is 15 + 4 + 100 = 119 by 15.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {symbolSide() + headerSpacing / 2 + metrics.horizontalAdvance(text_), metrics.height()};
    }
    // Cut in the middle rather than pushing the switch out.
    QSize minimumSizeHint() const override { return {symbolSide(), QFontMetrics(font()).height()}; }

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        update();
    }
    bool event(QEvent* event) override {
        // The ink is read from the view environment while painting, so a change there has to
        // repaint the label just as a font or palette change does.
        if (event->type() == ViewEnvironment::changeEvent()) update();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = ViewEnvironment::ink(*this, InkLevel::secondary);
        const double ratio = devicePixelRatioF();
        const int side = symbolSide();
        // Rendered in device pixels and then marked with the ratio, so it stays sharp at its
        // logical size: at ratio 2 a side of 15 gives a 30 by 30 image drawn as 15 by 15.
        QImage symbol =
            Platform::SymbolImage::render(QStringLiteral("desktopcomputer"), QSize(side, side) * ratio, ink);
        symbol.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(0, (height() - side) / 2.0), symbol);
        const int left = side + headerSpacing / 2;
        painter.setPen(ink);
        // Never negative, even when the label is narrower than the symbol and its gap; the text is
        // then cut to a width of 0.
        const QRect room(left, 0, std::max(0, width() - left), height());
        painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text_, Qt::ElideMiddle, room.width()));
    }

private:
    int symbolSide() const { return QFontMetrics(font()).height(); }

    QString text_;
};

// One linked session's chat row; a switch the tab strip still holds may outlive the window's sessions.
class LinkedChatBinding final : public TerminalChatSwitch::Binding {
public:
    LinkedChatBinding(WindowLinkedSessions& linked, WindowLinkedSessions::Target target)
        : linked_(&linked), target_(std::move(target)) {}
    // Once the model is gone the pointer is null: the switch then reads as terminal, and setting
    // it does nothing.
    bool isChat() const override { return linked_ && linked_->showsChat(target_); }
    void setChat(bool chat) override {
        if (linked_) linked_->setShowsChat(chat, target_);
    }

private:
    QPointer<WindowLinkedSessions> linked_;
    const WindowLinkedSessions::Target target_;
};

}  // namespace

// The line over a linked session that says whose it is: the label, room, and the
// terminal/chat switch while the agent can chat.
class LinkedSessionView::Header final : public QWidget {
public:
    explicit Header(QWidget* parent) : QWidget(parent), label_(new GuestLabel(this)), row_(new QHBoxLayout(this)) {
        setFixedHeight(headerHeight);
        row_->setContentsMargins(headerPadding, 0, headerPadding, 0);
        row_->setSpacing(headerSpacing);
        row_->addWidget(label_, 0, Qt::AlignVCenter);
        // The expanding spacer takes the spare width, which keeps the label at the left and the
        // accessory at the right edge.
        row_->addSpacerItem(new QSpacerItem(headerSpacing, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    }

    GuestLabel& label() const { return *label_; }
    // Owned by the header; null for none.
    void setAccessory(QWidget* accessory) {
        // Must come before the delete: refreshTopBar often hands back the very widget it got from
        // accessory(), which would otherwise be destroyed and then added again.
        if (accessory == accessory_) return;
        delete accessory_;
        accessory_ = accessory;
        if (accessory) row_->addWidget(accessory, 0, Qt::AlignVCenter);
    }
    QWidget* accessory() const { return accessory_; }

private:
    GuestLabel* label_;
    QHBoxLayout* row_;
    // Clears itself if the widget is destroyed elsewhere, so the next setAccessory does not delete
    // it twice.
    QPointer<QWidget> accessory_;
};

LinkedSessionView::LinkedSessionView(WindowLinkedSessions& linked, ProjectsModel& projects, Inputs inputs,
                                     Documents* documents, Actions actions, VoiceInput* voice, QWidget* parent)
    : QWidget(parent), linked_(linked), projects_(projects), inputs_(std::move(inputs)), documents_(documents),
      actions_(std::move(actions)), voice_(voice), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The model lets go of a gone session's terminal or chat: the content showing it goes first.
    connect(&linked_, &WindowLinkedSessions::releasing, this, [this](const QUuid& row) {
        // The signal comes for any row; only this view's own is acted on.
        if (row != inputs_.target.rowID() || !content_) return;
        // The member is already null while the destructor runs. With the key cleared as well, the
        // next refresh builds new content.
        delete std::exchange(content_, nullptr);
        contentKey_.clear();
    });
    refresh();
}

QString LinkedSessionView::helpText(const QString& machineName) {
    return tr("This session runs in Tolva on ") + machineName +
           tr(". You're a guest here: closing this view leaves it running there.");
}

// Null while the tab strip stands in the header's place.
QWidget* LinkedSessionView::guestHeader() const { return header_; }

QString LinkedSessionView::unavailableTitle() { return tr("Terminal Unavailable"); }

void LinkedSessionView::setInputs(Inputs inputs) {
    inputs_ = std::move(inputs);
    refresh();
}

// The model's document counts only when it is among this view's tabs; an id that is not leaves the
// session itself showing.
std::optional<QUuid> LinkedSessionView::selectedDocument() const {
    const std::optional<QUuid>& document = linked_.document();
    if (!document) return std::nullopt;
    const auto& tabs = inputs_.documentTabs;
    if (std::none_of(tabs.begin(), tabs.end(), [&](const SidebarItem& tab) { return tab.id == *document; }))
        return std::nullopt;
    return document;
}

// Three answers: none when there is no activity or its agent cannot chat, an empty string when it
// can but has no transcript path, else the path. Callers must test for presence, not for
// emptiness.
std::optional<QString> LinkedSessionView::chatPath() const {
    const std::optional<AgentActivity>& activity = inputs_.shown.activity;
    if (!activity || !supportsChat(activity->agent)) return std::nullopt;
    return activity->transcriptPath.value_or(QString());
}

// The first case that holds wins: a selected document covers the session, and a chat covers its
// terminal. makeContent dereferences the document, chat path and terminal without testing them
// again, relying on the checks made here.
LinkedSessionView::Shows LinkedSessionView::shows() const {
    if (selectedDocument()) return Shows::document;
    if (chatPath() && linked_.showsChat(inputs_.target)) return Shows::chat;
    if (linked_.terminal(inputs_.target)) return Shows::terminal;
    return Shows::unavailable;
}

void LinkedSessionView::refresh() {
    refreshTopBar(linked_.tabItems(inputs_.target));
    refreshContent();
    markRead();
}

void LinkedSessionView::refreshTopBar(const QList<SidebarItem>& sessionTabs) {
    // A lone session without documents gets the header; one document tab or a second session tab
    // brings the strip. Only one of the two bars exists at a time.
    const bool strip = !inputs_.documentTabs.isEmpty() || sessionTabs.size() > 1;
    QSet<QUuid> fixed;
    for (const SidebarItem& tab : sessionTabs) fixed.insert(tab.id);
    if (!strip) {
        delete std::exchange(tabs_, nullptr);
        if (!header_) {
            header_ = new Header(this);
            layout_->insertWidget(0, header_);
        }
        const QString name = inputs_.shown.machineName;
        header_->label().setText(name + QStringLiteral(" \u00B7 ") + inputs_.shown.project.name);
        header_->setToolTip(plainToolTip(helpText(name)));
        // The header's present switch is offered back, so a refresh for the same session keeps it.
        // Once the agent can no longer chat, null removes it.
        header_->setAccessory(chatPath() ? keptSwitch(header_->accessory()) : nullptr);
        return;
    }
    delete std::exchange(header_, nullptr);
    // The session tabs are fixed: the strip is made again when they change.
    if (tabs_ && fixed != fixedTabs_) delete std::exchange(tabs_, nullptr);
    if (!tabs_) {
        // The new-terminal action reads inputs_ when it is used, so it starts in the project shown
        // then, not the one shown when the strip was made.
        WorkspaceTabBar::Actions actions{
            .closeDocument = actions_.closeDocument,
            .pinDocument = actions_.pinDocument,
            .dropTab = {},
            .splitTab = {},
            .newTerminal = [this] { linked_.start(inputs_.shown.project.id, std::nullopt, std::nullopt); },
            .returnTab = {},
        };
        tabs_ = new WorkspaceTabBar(projects_, std::move(actions), fixed, false, this);
        tabs_->setActive(true);
        connect(tabs_, &WorkspaceTabBar::selectionChosen, this, &LinkedSessionView::pickTab);
        // Index 0 keeps the bar above the content, which may already be in the layout.
        layout_->insertWidget(0, tabs_);
        fixedTabs_ = fixed;
    }
    QList<SidebarItem> all = sessionTabs;
    // With the header gone, nothing else names the machine, so a single session tab carries the
    // name as its origin. With two or more, the origins stay as the model gave them.
    if (all.size() == 1) all.first().origin = inputs_.shown.machineName;
    all += inputs_.documentTabs;
    if (tabs_->tabs() != all) tabs_->setTabs(all);
    // A session's tab id is its row id, so without a document the session's own tab is selected.
    tabs_->setSelection(selectedDocument().value_or(inputs_.target.rowID()));
    // The switch concerns the session, so it is left out while a document covers it.
    tabs_->setAccessory(chatPath() && !selectedDocument() ? keptSwitch(tabs_->accessory()) : nullptr);
}

QWidget* LinkedSessionView::keptSwitch(QWidget* shown) {
    // A switch speaks for one session: another one gets its own.
    if (shown && switchRow_ == inputs_.target.rowID()) return shown;
    // Remembered before the switch is made, so the next call can tell whether the one shown still
    // belongs to the target.
    switchRow_ = inputs_.target.rowID();
    return makeSwitch();
}

QWidget* LinkedSessionView::makeSwitch() {
    // The binding takes its own copy of the target, so a switch goes on speaking for its session
    // after inputs_ has moved to another.
    return new TerminalChatSwitch(std::make_unique<LinkedChatBinding>(linked_, inputs_.target), &linked_,
                                  &WindowLinkedSessions::chatRowsChanged);
}

void LinkedSessionView::pickTab(const QUuid& tab) {
    // An id the model can resolve is a session's tab; anything else is taken as a document's, and
    // the session selection stays as it was.
    if (const auto target = linked_.target(tab)) {
        linked_.setSelection(target);
        // Without this the picked session would stay hidden, since shows() puts a selected
        // document first.
        linked_.setDocument(std::nullopt);
        return;
    }
    linked_.setDocument(tab);
}

void LinkedSessionView::refreshContent() {
    const Shows now = shows();
    // The key holds what the widget is built from and cannot take later. A chat whose transcript
    // path changes gets a new key and a new widget; one that merely becomes unread keeps both.
    QString key = inputs_.target.rowID().toString() + u':' + QString::number(int(now));
    switch (now) {
    case Shows::document: key += selectedDocument()->toString() + inputs_.documentKey; break;
    case Shows::chat:
        // The conversation is made with this client, so its address is part of the key: another
        // client for the same session means a new chat.
        key += u':' + *chatPath() + u':' + QString::number(int(inputs_.shown.activity->agent)) + u':' +
               QString::number(quintptr(inputs_.shown.client), 16);
        break;
    // The view refers to one terminal object; if the model replaces it under the same row, the
    // address differs and a new view is made.
    case Shows::terminal: key += QString::number(quintptr(linked_.terminal(inputs_.target)), 16); break;
    case Shows::unavailable: break;
    }
    if (content_ && key == contentKey_) {
        // A kept chat takes the session as it is now.
        if (auto* chat = qobject_cast<AgentChatTab*>(content_); chat && now == Shows::chat)
            chat->setInputs(inputs_.shown.activity, linked_.focusRequest(), chatContext());
        return;
    }
    // The old widget goes before its successor is made, and deleting it also takes it out of the
    // layout. After a release the pointer is null and this does nothing.
    delete content_;
    contentKey_ = key;
    content_ = makeContent(now);
    // The stretch gives the content all the height the bar leaves.
    layout_->addWidget(content_, 1);
}

// The result is never null, and it becomes this view's to delete: refreshContent destroys it when
// the key changes.
QWidget* LinkedSessionView::makeContent(Shows shows) {
    switch (shows) {
    case Shows::document:
        if (QWidget* view = documents_ ? documents_->content(*selectedDocument()) : nullptr) return view;
        break;
    case Shows::chat: return makeChat(*chatPath());
    case Shows::terminal: return new TerminalView(*linked_.terminal(inputs_.target));
    case Shows::unavailable:
        return new EmptyState(QStringLiteral("exclamationmark.triangle"), unavailableTitle(), std::nullopt);
    }
    // Reached when there is no document provider or it has no view for the document; an empty
    // widget then fills the place.
    return new QWidget;
}

QWidget* LinkedSessionView::makeChat(const QString& path) {
    const WindowLinkedSessions::Presentation& shown = inputs_.shown;
    const AgentKind agent = shown.activity->agent;
    const WindowLinkedSessions::Target target = inputs_.target;
    // The chat's callbacks hold weak pointers to the model and to this view, and do nothing once
    // these are gone.
    QPointer<WindowLinkedSessions> linked = &linked_;
    auto* chat = new AgentChatTab(
        linked_.conversation(target, agent, path, *shown.client), shown.activity, agent, path, linked_.focusRequest(),
        chatContext(),
        [linked, target] {
            if (linked) linked->setShowsChat(false, target);
        },
        voice_);
    QPointer<LinkedSessionView> self = this;
    // Links clicked in the chat come to openChatURL, which sorts them by kind.
    ChatLinkEnvironment::setOpenUrl(*chat, ChatOpenUrl{[self](const QUrl& url) {
        if (self) self->openChatURL(url);
    }});
    return chat;
}

// The session's folder; the other Mac's branch is not known here.
ChatContext LinkedSessionView::chatContext() const {
    // Only the last part of the path is passed on: "/work/app" gives "app". A session without a
    // folder gives none.
    const std::optional<QString>& directory = inputs_.shown.session.directory;
    return ChatContext{directory ? std::optional(QFileInfo(*directory).fileName()) : std::nullopt, std::nullopt};
}

void LinkedSessionView::openChatURL(const QUrl& url) {
    const auto link = TextLink::fromUrl(url);
    // A URL that is no known link only beeps. An external one goes through a confirmation on this
    // window, and the rest go to the owner's handler, or beep when there is none.
    if (!link) {
        QApplication::beep();
    } else if (link->kind == TextLink::Kind::external) {
        ExternalLink::confirm(link->url, window());
    } else if (actions_.openLink) {
        actions_.openLink(*link);
    } else {
        QApplication::beep();
    }
}

void LinkedSessionView::markRead() {
    const ReadMark mark{inputs_.target.session, inputs_.shown.activity && inputs_.shown.activity->isUnread};
    // Refreshes are frequent, so a request goes out only when the session or its unread state
    // changes. Unread sends one, a second refresh still unread sends nothing, read is just
    // recorded, and unread again sends another.
    if (readMark_ == mark) return;
    readMark_ = mark;
    if (mark.unread && inputs_.shown.client) inputs_.shown.client->markRead(mark.session);
}
