/*
 * Builds the lines of a group of steps and what opens below them. StepLine is the shared clickable
 * line; the thinking step and the tool step fill its content from their item and put an indented
 * view underneath when opened. These views hold no open or closed state that a click changes: the
 * click runs the toggle callback they were given, and the new state shows in a view built anew.
 * Badges and line counts paint themselves and report the size their text needs.
 */
#include "TolvaUI/Chat/ChatStepViews.h"

#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/ChatToolDetails.h"
#include "TolvaUI/Chat/ChatToolPresentation.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace LineStyle = ChatStyle::Items::StepLine;
using namespace ChatItemKit;

namespace {

// The line's padding: 3.5 points above and below, split as whole pixels.
const QMargins lineMargins(LineStyle::horizontal, int(std::floor(LineStyle::vertical)), LineStyle::horizontal,
                           int(std::ceil(LineStyle::vertical)));

// A view laid out under a line, indented to the line's texts. It is made inside its holder,
// so it is built in the colours of the window it joins.
template <class Make>
QWidget* indented(QMargins margins, QWidget* parent, Make make) {
    // The holder comes first so that make can use it as parent. make runs before this returns,
    // which is why callers may pass lambdas that capture their arguments by reference.
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->addWidget(make(holder));
    return holder;
}

}  // namespace

StepLine::StepLine(Content content, QWidget* trailing, QWidget* parent)
    : HoverTracked<QAbstractButton>(parent), content_(std::move(content)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row_ = new ChatPriorityRow(LineStyle::spacing, lineMargins, this);
    // The row covers the whole button, so without this its texts and symbols would take the mouse
    // events meant for the button.
    row_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row_->addWidget(new ChatSymbol(content_.symbol, LineStyle::symbolSize, paletteRole(&ChatPalette::tertiary),
                                   LineStyle::symbolFrame),
                    2);
    row_->addWidget(new ChatLineText(content_.verb, systemFont(LineStyle::textSize, QFont::Medium),
                                     paletteRole(&ChatPalette::secondary)),
                    2);
    if (!content_.subject.isEmpty()) {
        subject_ = new ChatLineText(content_.subject, systemFont(LineStyle::textSize),
                                    paletteRole(&ChatPalette::secondary), content_.truncation);
        row_->addWidget(subject_, 1);
    }
    if (content_.mono && !content_.mono->isEmpty()) {
        mono_ = new ChatLineText(*content_.mono, codeFont(LineStyle::monoSize), paletteRole(&ChatPalette::tertiary));
        row_->addWidget(mono_, 0);
    }
    if (trailing) {
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row_->addWidget(trailing, 2);
    }
    row_->addStretch();
    // An isExpanded that holds false still makes a chevron, one pointing right that shows on
    // hover; an empty isExpanded makes none.
    if (content_.isExpanded) {
        chevron_ = new ChatSymbol(QStringLiteral("chevron.right"), LineStyle::chevronSize,
                                  paletteRole(&ChatPalette::tertiary));
        chevron_->setRotation(*content_.isExpanded ? 90 : 0);
        row_->addWidget(chevron_, 2);
    }
    // Sets the first colour and chevron opacity, so it has to follow the creation of subject_ and
    // chevron_.
    hoverChanged();
}

// The row sits in no layout, so its size is passed on by hand here and resizeEvent gives it the
// button's full area.
QSize StepLine::sizeHint() const { return row_->sizeHint(); }

QSize StepLine::minimumSizeHint() const { return row_->minimumSizeHint(); }

void StepLine::hoverChanged() {
    if (subject_) subject_->setColor(paletteRole(isHovering() ? &ChatPalette::text : &ChatPalette::secondary));
    // The dereference relies on the constructor making chevron_ only when isExpanded has a value.
    // An opened line keeps its chevron visible; a closed one shows it during hover.
    if (chevron_) chevron_->setOpacity(*content_.isExpanded || isHovering() ? 1 : 0);
    update();
}

void StepLine::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    row_->setGeometry(rect());
}

// The base class's painting is replaced entirely, so without hover the button leaves its
// background empty and just the row's texts and symbols show.
void StepLine::paintEvent(QPaintEvent*) {
    if (!isHovering()) return;
    QPainter painter(this);
    paintCard(painter, rect(), LineStyle::radius, ChatPalette::of(*this).surface);
}

ChatBadge::ChatBadge(QString text, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), color_(std::move(color)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ChatBadge::sizeHint() const {
    namespace BadgeStyle = ChatStyle::Items::Badge;
    const QFontMetrics metrics(systemFont(BadgeStyle::textSize, QFont::Medium));
    // The vertical padding is doubled before rounding up, so a padding of 1.5 adds 3 pixels and
    // not 4.
    return {metrics.horizontalAdvance(text_) + 2 * BadgeStyle::horizontal,
            metrics.height() + int(std::ceil(2 * BadgeStyle::vertical))};
}

void ChatBadge::paintEvent(QPaintEvent*) {
    namespace BadgeStyle = ChatStyle::Items::Badge;
    const ChatPalette palette = ChatPalette::of(*this);
    QPainter painter(this);
    // A radius of half the height makes the ends round. Without a colour the fill is a faint text
    // colour, while the word itself uses the secondary one.
    paintCard(painter, rect(), height() / 2.0, withOpacity(color_.value_or(palette.text), BadgeStyle::fill));
    painter.setFont(systemFont(BadgeStyle::textSize, QFont::Medium));
    painter.setPen(color_.value_or(palette.secondary));
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

LineCounts::LineCounts(const std::vector<ChatTool>& tools, QWidget* parent) : QWidget(parent) {
    std::tie(added_, removed_) = ChatToolPresentation::lineCounts(tools);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An explicit hide lasts when the parent is shown later, and Qt's box layouts give a hidden
    // widget no room or spacing.
    if (added_ < 1 && removed_ < 1) hide();
}

QStringList LineCounts::parts() const {
    QStringList parts;
    if (added_ >= 1) parts << QStringLiteral("+%1").arg(added_);
    // This is the minus sign U+2212, not a hyphen. paintEvent tells the parts apart by the leading
    // plus, so a change of the signs here affects the colours there.
    if (removed_ >= 1) parts << QStringLiteral("\u2212%1").arg(removed_);
    return parts;
}

QSize LineCounts::sizeHint() const {
    const QFontMetrics metrics(codeFont(ChatStyle::Items::LineCounts::textSize));
    const QStringList shown = parts();
    int width = 0;
    for (const QString& part : shown) width += metrics.horizontalAdvance(part);
    // Spacing goes between parts: two parts get one gap, one part gets none, and the lower bound
    // of 0 keeps an empty list from giving a negative width.
    width += std::max<int>(0, int(shown.size()) - 1) * ChatStyle::Items::LineCounts::spacing;
    return {width, metrics.height()};
}

void LineCounts::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = codeFont(ChatStyle::Items::LineCounts::textSize);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    int x = 0;
    for (const QString& part : parts()) {
        painter.setPen(statusColor(part.startsWith(u'+') ? AgentStatus::done : AgentStatus::failed));
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, part);
        // Advances by the same font measure and spacing as sizeHint, so the parts fit the fixed
        // width exactly; the two must change together.
        x += metrics.horizontalAdvance(part) + ChatStyle::Items::LineCounts::spacing;
    }
}

ChatThinkingStep::ChatThinkingStep(const QString& text, bool isExpanded, std::function<void()> toggle, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(LineStyle::stackSpacing);
    // The preview is left out when opened, because the full text then stands right below.
    // isExpanded is a plain bool here, so a thinking line has a chevron in both states.
    line_ = new StepLine({QStringLiteral("sparkle"), QStringLiteral("Thought"),
                          isExpanded ? QString() : ChatToolPresentation::thinkingPreview(text), Qt::ElideRight,
                          std::nullopt, isExpanded},
                         nullptr, this);
    connect(line_, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] { toggle(); });
    column->addWidget(line_);
    if (!isExpanded) return;
    column->addWidget(indented(
        {LineStyle::detailLeading, 0, LineStyle::detailTrailing, LineStyle::detailBottom}, this, [&](QWidget* holder) {
            return new ChatPlainText(text, systemFont(LineStyle::textSize), paletteRole(&ChatPalette::secondary),
                                     LineStyle::thinkingLineSpacing, holder);
        }));
}

namespace {

// Returns a new widget without a parent, or null when there is nothing to mark. Waiting matters
// just for a running tool: it swaps the spinning arc for a badge, while a finished tool keeps the
// mark of its own status.
QWidget* makeStatusMark(const ChatTool& tool, bool isWaiting) {
    using Status = ChatTool::Status;
    switch (tool.status) {
    case Status::running:
        if (isWaiting)
            return new ChatBadge(QStringLiteral("Waiting for You"), statusColor(AgentStatus::needsInput));
        else {
            auto* arc = new SpinningArc(accentColor(), LineStyle::arcLineWidth, IndicatorClock::shared());
            arc->setFixedSize(LineStyle::arcFrame, LineStyle::arcFrame);
            return arc;
        }
    case Status::done: return nullptr;
    case Status::failed: return new ChatBadge(QStringLiteral("Failed"), statusColor(AgentStatus::failed));
    case Status::rejected: return new ChatBadge(QStringLiteral("Rejected"), statusColor(AgentStatus::needsInput));
    case Status::interrupted: return new ChatBadge(QStringLiteral("Interrupted"), std::nullopt);
    }
    // Reached just when the status holds a value outside the named ones.
    return nullptr;
}

}  // namespace

ChatToolStep::ChatToolStep(const ChatTool& tool, bool isExpanded, bool isWaiting, const ChatRowActions& actions,
                           std::function<void()> toggle, QWidget* parent)
    : QWidget(parent) {
    namespace Present = ChatToolPresentation;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(LineStyle::stackSpacing);
    auto* trailing = new QWidget;
    auto* marks = new QHBoxLayout(trailing);
    marks->setContentsMargins(0, 0, 0, 0);
    marks->setSpacing(LineStyle::trailingSpacing);
    auto* counts = new LineCounts({tool}, trailing);
    marks->addWidget(counts);
    mark_ = makeStatusMark(tool, isWaiting);
    // Adding the mark to the layout makes it a child of trailing, which then owns it.
    if (mark_) marks->addWidget(mark_);
    // Asks parts() and not isVisible(), which is false for a widget whose window has not been
    // shown yet. With neither counts nor a mark the holder would be an empty item in the line.
    if (counts->parts().isEmpty() && !mark_) trailing->hide();
    // No value tells StepLine to leave out the chevron; a tool with details gets one, turned by
    // isExpanded.
    const std::optional<bool> opens = Present::hasDetails(tool) ? std::optional(isExpanded) : std::nullopt;
    line_ = new StepLine({Present::symbolName(tool.kind), Present::verb(tool), Present::stepSubject(tool),
                          Present::truncation(tool.kind), Present::stepMono(tool), opens},
                         trailing, this);
    // The tooltip carries the tool's own subject, since the line shows the text from stepSubject
    // and may cut it short.
    line_->setToolTip(plainToolTip(tool.subject));
    connect(line_, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] { toggle(); });
    column->addWidget(line_);
    if (isExpanded) {
        column->addWidget(indented({LineStyle::detailLeading, 0, LineStyle::detailTrailing, LineStyle::detailBottom},
                                   this, [&](QWidget* holder) { return new ChatToolDetails(tool, actions, holder); }));
    } else if (tool.kind == ChatTool::Kind::todo && !tool.todos.empty()) {
        column->addWidget(indented({LineStyle::detailLeading, 0, 0, LineStyle::todoBottom}, this,
                                   [&](QWidget* holder) { return new ChatTodoList(tool.todos, holder); }));
    }
}
