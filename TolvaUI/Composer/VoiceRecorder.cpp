/*
 * Shows a voice recording and its transcription in one of three layouts, with buttons to cancel or
 * finish. build() makes the widgets of the current style from scratch; after that refresh() sets
 * them from the state of the VoiceInput and applyColors() from the palette. A click goes to the
 * VoiceInput and changes no widget here directly: its changed signal leads back to refresh().
 * While recording, refresh() also arms a tick that calls it again at the next second. The finished
 * text bypasses the widgets and goes straight to the onText callback.
 */
#include "TolvaUI/Composer/VoiceRecorder.h"

#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Voice/VoiceInput.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Composer/VoiceLevelMeters.h"
#include "TolvaUI/Composer/VoiceRecorderStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

namespace Style = VoiceRecorderStyle;

QString transcribingText() { return QCoreApplication::translate("VoiceRecorder", "Transcribing…"); }

// Changes the one role a label draws its plain text with and leaves the rest of its palette alone.
void setTextColor(QLabel* label, const QColor& color) {
    if (!label) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QBoxLayout* bare(QBoxLayout* layout, int spacing) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

VoiceButton::VoiceButton(QString symbol, bool isProminent, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), isProminent_(isProminent) {
    setFixedSize(Style::Button::side, Style::Button::side);
    setFocusPolicy(Qt::NoFocus);
    connect(&InterfaceStyle::shared(), &InterfaceStyle::changed, this, qOverload<>(&QWidget::update));
}

QSize VoiceButton::sizeHint() const { return {Style::Button::side, Style::Button::side}; }

// Goes with fillColor(): both take the accent colours under the same condition, prominent and
// enabled, so a disabled prominent button shows a tertiary symbol on the raised fill.
QColor VoiceButton::labelColor() const {
    const ChatPalette palette = ChatPalette::of(*this);
    if (!isProminent_) return palette.secondary;
    return isEnabled() ? InterfaceStyle::shared().onAccentColor() : palette.tertiary;
}

QColor VoiceButton::fillColor() const {
    if (isProminent_ && isEnabled()) return InterfaceStyle::shared().accentColor();
    return ChatPalette::of(*this).raised;
}

bool VoiceButton::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent()) update();
    return QAbstractButton::event(event);
}

void VoiceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.setOpacity(Style::Button::pressedOpacity);
    ControlPainting::fillRounded(painter, rect(), Style::Button::radius, fillColor());
    const double glyph = Style::Button::glyphSize;
    ControlPainting::drawSymbol(painter, symbol_, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph),
                                labelColor(), devicePixelRatioF());
}

VoiceRecorder::VoiceRecorder(VoiceInput& voice, VoiceStyle style, std::function<void(const QString&)> onText,
                             QWidget* parent)
    : QWidget(parent), voice_(voice), style_(style), onText_(std::move(onText)) {
    bare(new QVBoxLayout(this), 0);
    build();
    connect(&voice_, &VoiceInput::changed, this, &VoiceRecorder::refresh);
}

// The tick captures this and has to be cancelled before the recorder goes.
VoiceRecorder::~VoiceRecorder() { timeTick_.cancel(); }

void VoiceRecorder::setStyle(VoiceStyle style) {
    if (style == style_) return;
    style_ = style;
    build();
}

// Hours appear only once there are some: 65 s gives 1:05 and 3725 s gives 1:02:05, as its 62 whole
// minutes leave 2 after the hour. A negative time reads 0:00.
QString VoiceRecorder::timerText(std::chrono::seconds elapsed) {
    const qint64 total = std::max<qint64>(elapsed.count(), 0);
    const qint64 hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    const QString tail = QStringLiteral("%1").arg(seconds, 2, 10, QChar(u'0'));
    if (hours == 0) return QString::number(minutes) + u':' + tail;
    return QString::number(hours) + u':' + QStringLiteral("%1").arg(minutes, 2, 10, QChar(u'0')) + u':' + tail;
}

// Makes the arc and label shown while transcribing, and sets transcribingText_ on the way so that
// applyColors() can reach the label. Stacked puts the label under the arc, for the orb style;
// otherwise they share one line, pushed to its start.
QWidget* VoiceRecorder::makeTranscribingNotice(double textSize, bool stacked, QWidget* parent) {
    auto* notice = new QWidget(parent);
    QBoxLayout* layout = stacked ? bare(new QVBoxLayout(notice), Style::Recorder::orbSpacing)
                                 : bare(new QHBoxLayout(notice), Style::Recorder::transcribingSpacing);
    auto* progress = new SpinningArc(ChatPalette::of(*this).secondary, 2, IndicatorClock::shared(), notice);
    progress->setFixedSize(Style::Recorder::smallProgress, Style::Recorder::smallProgress);
    if (stacked) {
        // The arc is centred in a box the size of the orb, so it turns where the orb stood.
        auto* frame = new QWidget(notice);
        frame->setFixedSize(Style::Orb::side, Style::Orb::side);
        bare(new QVBoxLayout(frame), 0)->addWidget(progress, 0, Qt::AlignCenter);
        progress->setParent(frame);
        layout->addWidget(frame, 0, Qt::AlignHCenter);
    } else {
        layout->addWidget(progress);
    }
    transcribingText_ = new QLabel(transcribingText(), notice);
    transcribingText_->setFont(ControlPainting::designFont(font(), textSize));
    layout->addWidget(transcribingText_, 0, stacked ? Qt::AlignHCenter : Qt::AlignVCenter);
    if (!stacked) layout->addStretch(1);
    return notice;
}

void VoiceRecorder::build() {
    // This deletes the meters, buttons and labels of the former style along with their
    // connections, so each pointer to them must be set again before refresh() or applyColors()
    // uses it.
    delete content_;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    // One of the two is made below. The other must stay null, because refresh() and applyColors()
    // test these pointers to tell what is on show.
    waveform_ = nullptr;
    orb_ = nullptr;

    cancel_ = new VoiceButton(QStringLiteral("xmark"), false, content_);
    const QString cancel = QCoreApplication::translate("VoiceRecorder", "Cancel");
    cancel_->setAccessibleName(cancel);
    cancel_->setToolTip(cancel);
    connect(cancel_, &QAbstractButton::clicked, &voice_, &VoiceInput::cancel);

    done_ = new VoiceButton(QStringLiteral("checkmark"), true, content_);
    const QString done = QCoreApplication::translate("VoiceRecorder", "Done Speaking");
    done_->setAccessibleName(done);
    done_->setToolTip(done);
    connect(done_, &QAbstractButton::clicked, this, [this] {
        // The recorder goes as soon as the input is idle again, before the text arrives.
        Platform::whenFinished(voice_.stop(), &voice_, [onText = onText_](std::optional<QString> text) {
            if (text) onText(*text);
        });
    });

    time_ = new QLabel(content_);
    time_->setFont(ControlPainting::designFont(font(), Style::Recorder::timeSize, QFont::Medium));
    time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // refresh() hides the time whenever nothing is being recorded; keeping its room stops the
    // widgets beside it from shifting.
    QSizePolicy keepsWidth = time_->sizePolicy();
    keepsWidth.setRetainSizeWhenHidden(true);
    time_->setSizePolicy(keepsWidth);

    const ChatPalette palette = ChatPalette::of(*this);
    if (style_ == VoiceStyle::orb) {
        auto* row = bare(new QHBoxLayout(content_), Style::Recorder::defaultSpacing);
        row->addWidget(cancel_);
        row->addStretch(1);
        auto* column = new QWidget(content_);
        auto* stack = bare(new QVBoxLayout(column), 0);
        level_ = new QWidget(column);
        auto* levelLayout = bare(new QVBoxLayout(level_), Style::Recorder::orbSpacing);
        orb_ = new VoiceOrb(voice_, palette.text, level_);
        orb_->setFixedSize(Style::Orb::side, Style::Orb::side);
        levelLayout->addWidget(orb_, 0, Qt::AlignHCenter);
        // time_ moves from content_ into level_ here, so hiding level_ takes away the orb and the
        // time together.
        levelLayout->addWidget(time_, 0, Qt::AlignHCenter);
        time_->setParent(level_);
        transcribing_ = makeTranscribingNotice(Style::Recorder::orbTranscribingSize, true, column);
        stack->addWidget(level_);
        stack->addWidget(transcribing_);
        row->addWidget(column);
        row->addStretch(1);
        row->addWidget(done_);
    } else {
        const bool card = style_ == VoiceStyle::card;
        level_ = new QWidget(content_);
        level_->setFixedHeight(card ? Style::Recorder::cardHeight : Style::Recorder::inlineHeight);
        level_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* levelLayout = bare(new QHBoxLayout(level_), 0);
        waveform_ = new VoiceWaveform(voice_, palette.text,
                                      card ? Style::Waveform::cardBar : Style::Waveform::inlineBar, level_);
        // The notice shares the fixed height of level_ with the waveform, so the recorder stays as
        // high when one replaces the other. Being inside level_, it would vanish with it, which is
        // why refresh() hides the waveform alone in these styles. In the orb style the notice
        // stands beside level_, and level_ itself can be hidden.
        transcribing_ = makeTranscribingNotice(Style::Recorder::transcribingSize, false, level_);
        levelLayout->addWidget(waveform_, 1);
        levelLayout->addWidget(transcribing_, 1);
        if (card) {
            auto* column = bare(new QVBoxLayout(content_), Style::Recorder::cardSpacing);
            auto* inset = new QWidget(content_);
            bare(new QHBoxLayout(inset), 0)->addWidget(level_);
            inset->layout()->setContentsMargins(Style::Recorder::cardInset, 0, Style::Recorder::cardInset, 0);
            level_->setParent(inset);
            column->addWidget(inset);
            auto* row = bare(new QHBoxLayout, Style::Recorder::defaultSpacing);
            row->addWidget(cancel_);
            row->addStretch(1);
            row->addWidget(time_);
            row->addStretch(1);
            row->addWidget(done_);
            column->addLayout(row);
        } else {
            auto* row = bare(new QHBoxLayout(content_), Style::Recorder::inlineSpacing);
            row->addWidget(cancel_);
            row->addWidget(level_, 1);
            row->addWidget(time_);
            row->addWidget(done_);
        }
    }
    // These come last, since both reach into the widgets made above.
    applyColors();
    refresh();
}

// Takes everything from the present state of the VoiceInput and remembers nothing between calls,
// so it can be repeated freely once build() has made the widgets.
void VoiceRecorder::refresh() {
    const bool recording = voice_.isRecording();
    const bool transcribing = voice_.isTranscribing();
    done_->setEnabled(recording);
    // The notice takes the waveform's place, or the orb's and the time's.
    (waveform_ ? static_cast<QWidget*>(waveform_) : level_)->setVisible(!transcribing);
    transcribing_->setVisible(transcribing);
    if (recording) {
        const auto elapsed = voice_.executor().now() - voice_.state().since;
        time_->setText(timerText(std::chrono::duration_cast<std::chrono::seconds>(elapsed)));
    } else {
        time_->setText(QStringLiteral("0:00"));
    }
    time_->setVisible(recording);
    scheduleTimeTick();
}

void VoiceRecorder::scheduleTimeTick() {
    // refresh() comes here on each change as well as on the tick; without the cancel, an earlier
    // tick could stay scheduled beside the new one.
    timeTick_.cancel();
    if (!voice_.isRecording()) return;
    // The next whole second of the recording.
    const auto elapsed = voice_.executor().now() - voice_.state().since;
    // At 3.4 s the next mark is 4 s and the wait 0.6 s, which ties the ticks to the recording's
    // own seconds, so delays don't add up. At exactly 4 s the wait is a full second, not zero.
    const auto next = std::chrono::duration_cast<std::chrono::seconds>(elapsed) + std::chrono::seconds(1);
    timeTick_ = voice_.executor().schedule(next - elapsed, [this] { refresh(); });
}

void VoiceRecorder::applyColors() {
    const ChatPalette palette = ChatPalette::of(*this);
    setTextColor(time_, palette.secondary);
    setTextColor(transcribingText_, palette.secondary);
    if (waveform_) waveform_->setColor(palette.text);
    if (orb_) orb_->setColor(palette.text);
    // The arc is not kept in a member, so it is looked up among the children at every depth.
    for (auto* arc : findChildren<SpinningArc*>()) arc->setColor(palette.secondary);
}

bool VoiceRecorder::event(QEvent* event) {
    // On show the colours are read again, so those found by build() give way to the ones in force
    // when the recorder appears.
    if (event->type() == ViewEnvironment::changeEvent() || event->type() == QEvent::Show) applyColors();
    return QWidget::event(event);
}
