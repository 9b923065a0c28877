/*
 * Swaps a message field and toolbar for a voice recorder and back, fading in what appears.
 * arrange() derives the layout from the voice input's state and the stored style; the input's
 * signals, the setting, theme changes and being shown lead there, so it has to bear repeated
 * calls. active_ remembers the last state, so the fade and activeChanged come only with a real
 * change. The fade is a chain of scheduled steps that fadeIn starts and stepFade renews until full
 * opacity. The menu at the end stores the style.
 */
#include "TolvaUI/Composer/ChatVoiceArea.h"

#include "Platform/UserDefaults.h"
#include "TolvaUI/Composer/VoiceRecorder.h"
#include "TolvaUI/Composer/VoiceRecorderStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

namespace Style = VoiceRecorderStyle::Area;

// Two parabolas that meet at 0.5: 0.25 gives 0.125, and 0.75 gives 1 - 0.25 / 2 = 0.875.
double easeInOut(double t) { return t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2; }

}  // namespace

ChatVoiceArea::ChatVoiceArea(VoiceInput* voice, OnText onText, QWidget* field, QWidget* toolbar,
                             Platform::UserDefaults& defaults, QWidget* parent, Platform::MainExecutor& executor)
    : QWidget(parent), voice_(voice), onText_(std::move(onText)), field_(field), toolbar_(toolbar), defaults_(defaults),
      executor_(executor), style_(VoiceStyles::stored(defaults)), layout_(new QVBoxLayout(this)),
      recorderFrame_(new QWidget(this)), mark_(new QLabel(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(field_);
    layout_->addWidget(recorderFrame_);
    layout_->addWidget(toolbar_);
    auto* frameLayout = new QVBoxLayout(recorderFrame_);
    frameLayout->setSpacing(0);
    mark_->setFont(ControlPainting::designFont(font(), Style::markSize));
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (voice_) {
        connect(voice_, &VoiceInput::changed, this, &ChatVoiceArea::arrange);
        // The recorder draws from the input, so it goes with it.
        connect(voice_, &QObject::destroyed, this, [this] {
            // Deleted at once, not later, as the input is on its way out. voice_ is a QPointer and
            // already null when destroyed is emitted, so arrange() finds voice input inactive and
            // brings the toolbar back.
            delete recorder_;
            recorder_ = nullptr;
            arrange();
        });
    }
    connect(&defaults_, &Platform::UserDefaults::changed, this, [this](const QString& key) {
        if (key != VoiceStyles::storageKey) return;
        style_ = VoiceStyles::stored(defaults_);
        arrange();
    });
    arrange();
}

// The pending step holds this and must not run once the area is gone.
ChatVoiceArea::~ChatVoiceArea() { fadeFrame_.cancel(); }

bool ChatVoiceArea::isActive() const { return voice_ && voice_->isActive(); }

QString ChatVoiceArea::styleMark() const { return mark_->isVisibleTo(this) ? mark_->text() : QString(); }

void ChatVoiceArea::arrange() {
    const bool active = isActive();
    const bool replacesAll = active && style_ != VoiceStyle::inline_;
    field_->setVisible(!replacesAll);
    if (active) {
        if (recorder_) {
            recorder_->setStyle(style_);
        } else {
            recorder_ = new VoiceRecorder(*voice_, style_, onText_, recorderFrame_);
            recorderFrame_->layout()->addWidget(recorder_);
        }
        if (replacesAll)
            recorderFrame_->layout()->setContentsMargins(Style::inset, Style::recorderVertical, Style::inset,
                                                         Style::recorderVertical);
        else
            recorderFrame_->layout()->setContentsMargins(Style::inset, 0, Style::inset, Style::inlineBottom);
    } else if (recorder_) {
        // Its own Cancel button may be what brought the input back to idle.
        recorder_->hide();
        recorder_->deleteLater();
        recorder_ = nullptr;
    }
    recorderFrame_->setVisible(active);
    toolbar_->setVisible(!active);

    const QColor tertiary = ViewEnvironment::ink(*this, InkLevel::tertiary);
    QPalette palette = mark_->palette();
    palette.setColor(QPalette::WindowText, tertiary);
    mark_->setPalette(palette);
    mark_->setText(QString::number(VoiceStyles::rawValue(style_)));
    mark_->setVisible(active);
    placeMark();

    // Past here voice input has just started or ended. active_ is set before the signal, so a
    // listener that leads back into arrange() stops at this test.
    if (active == active_) return;
    active_ = active;
    fadeIn(active ? recorderFrame_ : toolbar_);
    emit activeChanged(active);
}

void ChatVoiceArea::fadeIn(QWidget* appearing) {
    // A fade cut short leaves its widget half transparent; taking the effect off shows it in full
    // again.
    if (fading_) fading_->setGraphicsEffect(nullptr);
    fading_ = appearing;
    auto* effect = new QGraphicsOpacityEffect(appearing);
    effect->setOpacity(0);
    appearing->setGraphicsEffect(effect);
    fadeSince_ = executor_.now();
    // Without this, the old chain of steps would go on beside the new one.
    fadeFrame_.cancel();
    stepFade();
}

double ChatVoiceArea::fadeOpacity() const {
    if (!fading_) return 1;
    const double t =
        std::chrono::duration<double, std::milli>(executor_.now() - fadeSince_).count() / Style::fadeMilliseconds;
    // Clamped so that a late step ends at exactly 1, which stepFade takes as the end.
    return easeInOut(std::clamp(t, 0.0, 1.0));
}

void ChatVoiceArea::stepFade() {
    if (!fading_) return;
    const double opacity = fadeOpacity();
    if (opacity >= 1) {
        fading_->setGraphicsEffect(nullptr);
        fading_ = nullptr;
        return;
    }
    // The cast relies on fadeIn having installed this kind of effect.
    static_cast<QGraphicsOpacityEffect*>(fading_->graphicsEffect())->setOpacity(opacity);
    fadeFrame_ = executor_.schedule(VoiceRecorderStyle::frameInterval, [this] { stepFade(); });
}

void ChatVoiceArea::placeMark() {
    // Sized first, since the place is counted from the right edge. The label is in no layout, so a
    // resize has to call this again, and it is raised to lie above the recorder.
    mark_->adjustSize();
    mark_->move(width() - Style::markTrailing - mark_->width(), Style::markTop);
    mark_->raise();
}

void ChatVoiceArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeMark();
}

bool ChatVoiceArea::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent() || event->type() == QEvent::Show) arrange();
    return QWidget::event(event);
}

QMenu* makeVoiceStyleMenu(Platform::UserDefaults& defaults, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addSection(QStringLiteral("说话时的样子（候选）"));
    auto* group = new QActionGroup(menu);
    const VoiceStyle current = VoiceStyles::stored(defaults);
    for (const VoiceStyle style : VoiceStyles::all) {
        QAction* action = menu->addAction(VoiceStyles::label(style));
        action->setCheckable(true);
        action->setChecked(style == current);
        group->addAction(action);
        // The choice is just stored; an area on the same defaults restyles itself on their changed
        // signal. defaults is held by reference and has to outlive the menu.
        QObject::connect(action, &QAction::triggered, menu, [&defaults, style] {
            defaults.setValue(VoiceStyles::storageKey, VoiceStyles::rawValue(style));
        });
    }
    return menu;
}

void addVoiceStyleMenu(QWidget& button, Platform::UserDefaults& defaults) {
    button.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&button, &QWidget::customContextMenuRequested, &button, [&button, &defaults](const QPoint& at) {
        // Built anew at each request, so the check mark shows the style stored by then; it deletes
        // itself on closing.
        QMenu* menu = makeVoiceStyleMenu(defaults, &button);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(button.mapToGlobal(at));
    });
}
