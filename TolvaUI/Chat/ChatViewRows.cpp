/*
 * Builds the widgets that stand in a chat transcript, and the shadow painted around a rounded
 * shape. A row stacks an optional time capsule and agent header over its segment; the status row
 * and the working line pair an indicator with a text. Their setters compare the new state with
 * what is shown, leave equal parts alone, and replace a time, header or label by deleting the old
 * widget and inserting a new one. Insert positions are counted from the widgets already in the
 * layout, so the order of construction matters.
 */
#include "TolvaUI/Chat/ChatViewRows.h"

#include "TolvaUI/Agents/AgentMark.h"
#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace {

namespace View = ChatStyle::View;

QFont timeFont() { return ChatItemKit::systemFont(View::timeSize, QFont::Medium); }

// A function rather than a fixed colour: the ink is looked up for the widget handed in at the time
// of the call.
ChatColorRole secondaryInk() {
    return [](const QWidget& widget) { return ViewEnvironment::ink(widget, InkLevel::secondary); };
}

}  // namespace

void paintSoftShadow(QPainter& painter, const QRectF& shape, double corner, int radius, int offset, double opacity) {
    // Clip, pen, brush and render hint all change below; the restore at the end gives the caller
    // its own back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The shadow lies only around the shape: a see-through fill shows the ground under it,
    // not the rings' darkness piled up.
    QPainterPath around;
    around.addRect(shape.adjusted(-radius, -radius, radius, radius + offset));
    QPainterPath inside;
    inside.addRoundedRect(shape, corner, corner);
    // A clip the caller has set is narrowed, not replaced, so the shadow can't spill outside it.
    painter.setClipPath(around.subtracted(inside), painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // Rings from the outside in, each adding a little darkness.
    const QColor step(0, 0, 0, std::max(1, int(255 * opacity * 2 / (radius + 1))));
    // Ring n reaches n/2 beyond the shifted shape, so with radius 8 the widest reaches 4 and the
    // narrowest 0.5. Points near the shape lie under more rings and come out darker. The corner
    // grows by the same n/2, which keeps the curves parallel.
    for (int ring = radius; ring > 0; --ring) {
        const QRectF spread = shape.translated(0, offset).adjusted(-ring / 2.0, -ring / 2.0, ring / 2.0, ring / 2.0);
        painter.setBrush(step);
        painter.drawRoundedRect(spread, corner + ring / 2.0, corner + ring / 2.0);
    }
    painter.restore();
}

// The wording is settled here against the current time; painting and measuring reuse the stored
// text.
ChatTimeLine::ChatTimeLine(const QDateTime& time, QWidget* parent)
    : QWidget(parent), text_(text(time, QDateTime::currentDateTime())) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ChatTimeLine::text(const QDateTime& time, const QDateTime& now) {
    const QLocale locale;
    const QDateTime local = time.toLocalTime();
    // The locale's short time without its seconds, which some locales' short form keeps.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Takes the separator along with the seconds: "h:mm:ss AP" becomes "h:mm AP", and "HH.mm.ss"
    // becomes "HH.mm".
    format.remove(QRegularExpression(QStringLiteral("[:.]s+")));
    const QString clock = locale.toString(local.time(), format);
    // Counts calendar days in local time, not spans of 24 hours: 23:50 seen at 00:10 is one day
    // back and reads "Yesterday". A time on a later date gives a negative count and falls through
    // to the month and day.
    const qint64 days = local.date().daysTo(now.toLocalTime().date());
    if (days == 0) return QStringLiteral("Today ") + clock;
    if (days == 1) return QStringLiteral("Yesterday ") + clock;
    return locale.toString(local.date(), QStringLiteral("MMM d")) + QStringLiteral(", ") + clock;
}

// Must agree with the capsule measured in paintEvent; the height adds the outer margin above and
// below it.
QSize ChatTimeLine::sizeHint() const {
    const QFontMetrics metrics(timeFont());
    return {metrics.horizontalAdvance(text_) + 2 * View::timeHorizontal,
            metrics.height() + 2 * View::timeVertical + 2 * View::timeOuter};
}

void ChatTimeLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ChatPalette palette = ChatPalette::of(*this);
    const QFontMetrics metrics(timeFont());
    const QSizeF capsule(metrics.horizontalAdvance(text_) + 2 * View::timeHorizontal,
                         metrics.height() + 2 * View::timeVertical);
    const QRectF box(QPointF((width() - capsule.width()) / 2, View::timeOuter), capsule);
    // Half the height as corner radius makes the ends full half circles.
    ChatItemKit::paintCard(painter, box, capsule.height() / 2, palette.surface, palette.border, View::timeBorder);
    painter.setFont(timeFont());
    painter.setPen(palette.tertiary);
    painter.drawText(box, Qt::AlignCenter, text_);
}

ChatRow::ChatRow(AgentKind agent, ChatRowActions actions, QWidget* parent)
    : QWidget(parent), agent_(agent), column_(new QVBoxLayout(this)),
      segment_(new ChatSegmentView(std::move(actions))) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(View::rowSpacing);
    column_->addWidget(segment_);
}

// Returns whether anything differed from what the row showed. The time is settled before the
// header, because the header's place depends on whether a time stands above it.
bool ChatRow::setContent(const ChatDecoration& decoration, ChatRowInputs inputs) {
    bool changed = false;
    if (decoration.time != shownTime_) {
        // Deleting a widget also takes it out of the column, so the parts below move up by
        // themselves.
        delete std::exchange(time_, nullptr);
        shownTime_ = decoration.time;
        if (shownTime_) {
            time_ = new ChatTimeLine(*shownTime_);
            column_->insertWidget(0, time_);
        }
        changed = true;
    }
    // Comparing presence is enough, since the header shows nothing but the agent, which is given
    // at construction.
    if (decoration.agentHeader != (header_ != nullptr)) {
        delete std::exchange(header_, nullptr);
        if (decoration.agentHeader) {
            header_ = new QWidget;
            auto* line = new QHBoxLayout(header_);
            line->setContentsMargins(0, View::headerTop, 0, 0);
            line->setSpacing(View::headerSpacing);
            auto* mark = new AgentMark(agent_);
            mark->setFixedSize(View::headerMark, View::headerMark);
            line->addWidget(mark);
            line->addWidget(new ChatLineText(displayName(agent_),
                                             ChatItemKit::systemFont(View::headerNameSize, QFont::DemiBold),
                                             paletteRole(&ChatPalette::secondary)),
                            1);
            column_->insertWidget(time_ ? 1 : 0, header_);
        }
        changed = true;
    }
    // Compared before the move below, which gives the inputs away.
    const bool same = segment_->inputs() == inputs;
    if (!same) segment_->setInputs(std::move(inputs));
    return changed || !same;
}

// Adds up the parts present, with spacing only between those that have a height. Heights of 20 and
// 100 with a spacing of 8 give 128; an empty segment adds neither height nor spacing.
int ChatRow::heightForWidth(int width) const {
    int height = 0;
    int parts = 0;
    for (QWidget* part : {static_cast<QWidget*>(time_), header_, static_cast<QWidget*>(segment_)}) {
        if (!part) continue;
        const int own = part->hasHeightForWidth() ? part->heightForWidth(width) : part->sizeHint().height();
        if (own <= 0) continue;
        height += own + (parts++ ? View::rowSpacing : 0);
    }
    return height;
}

ChatStatusRow::ChatStatusRow(IndicatorClock& clock, QWidget* parent)
    : QWidget(parent),
      symbol_(new ChatSymbol(QStringLiteral("exclamationmark.bubble"), View::statusTextSize, secondaryInk())),
      arc_(new SpinningArc(QColor(), View::statusArcLine, clock)), line_(new QHBoxLayout(this)) {
    line_->setContentsMargins(0, 0, 0, 0);
    line_->setSpacing(Style::Spacing::xSmall);
    line_->addStretch(1);
    line_->addWidget(symbol_);
    line_->addWidget(arc_);
    line_->addStretch(1);
    arc_->setFixedSize(View::statusArc, View::statusArc);
    arc_->setAccessibleName(QStringLiteral("Loading Earlier Messages…"));
    setState(State::none);
}

// The failure text counts only in the failure state and is ignored in the others.
void ChatStatusRow::setState(State state, const QString& failure) {
    const QString shown = state == State::failure      ? failure
                          : state == State::noMessages ? QStringLiteral("No messages yet.")
                                                       : QString();
    if (state == state_ && shown == text() && (label_ || shown.isEmpty())) return;
    state_ = state;
    delete std::exchange(label_, nullptr);
    if (!shown.isEmpty()) {
        const bool isFailure = state == State::failure;
        label_ = new ChatLineText(shown, ChatItemKit::systemFont(View::statusTextSize),
                                  isFailure ? secondaryInk() : paletteRole(&ChatPalette::tertiary));
        // The layout holds stretch, symbol, arc, stretch, so index 3 puts the label before the
        // closing stretch and the group stays centred.
        line_->insertWidget(3, label_);
    }
    symbol_->setVisible(state == State::failure);
    arc_->setVisible(state == State::loadingOlder);
    arc_->setColor(ChatPalette::of(*this).tertiary);
    updateGeometry();
}

QString ChatStatusRow::text() const { return label_ ? label_->text() : QString(); }

// Without a state to show, the row takes no height. For "No messages yet." the symbol's height
// still counts although it is hidden.
int ChatStatusRow::heightForWidth(int) const {
    switch (state_) {
    case State::none: return 0;
    case State::loadingOlder: return View::statusArc + 2 * View::statusArcPadding;
    case State::failure:
    case State::noMessages: return std::max(label_->sizeHint().height(), symbol_->sizeHint().height());
    }
    return 0;
}

ChatWorkingLine::ChatWorkingLine(IndicatorClock& clock, QWidget* parent)
    : QWidget(parent), line_(new QHBoxLayout(this)) {
    line_->setContentsMargins(0, 0, 0, 0);
    line_->setSpacing(View::workingSpacing);
    auto* frame = new QWidget;
    frame->setFixedSize(View::workingArcFrame, View::workingArcFrame);
    auto* arc = new SpinningArc(ChatItemKit::accentColor(), View::workingArcLine, clock, frame);
    // Centres the arc in its frame by hand, as no layout manages it: an arc of 12 in a frame of 16
    // starts at 2.
    arc->setGeometry((View::workingArcFrame - View::workingArc) / 2, (View::workingArcFrame - View::workingArc) / 2,
                     View::workingArc, View::workingArc);
    line_->addWidget(frame);
    // Gives the line its label from the start, which phrase() relies on when it reads the label
    // unchecked.
    setPhrase(QStringLiteral("Working…"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ChatWorkingLine::setPhrase(const QString& phrase) {
    // An unchanged phrase keeps its label, so repeated calls build nothing.
    if (label_ && label_->text() == phrase) return;
    delete std::exchange(label_, nullptr);
    label_ =
        new ChatLineText(phrase, ChatItemKit::systemFont(View::workingTextSize), paletteRole(&ChatPalette::secondary));
    line_->addWidget(label_, 1);
}

QString ChatWorkingLine::phrase() const { return label_->text(); }
