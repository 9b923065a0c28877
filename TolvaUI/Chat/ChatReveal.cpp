#include "TolvaUI/Chat/ChatReveal.h"

#include "TolvaUI/Chat/ChatStyle.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace {

namespace Reveal = ChatStyle::Reveal;
using std::chrono::milliseconds;

// The interface's ease-out: a cubic from (0, 0) through (0.58, 1) to (1, 1).
double easeOut(double t) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

}  // namespace

ChatReveal::ChatReveal(QWidget& row, bool masked, std::function<void()> onReveal, Platform::MainExecutor& executor)
    : QObject(&row), row_(row), masked_(masked), onReveal_(std::move(onReveal)), executor_(executor) {
    if (!masked_) return;
    effect_ = new QGraphicsOpacityEffect(&row_);
    effect_->setOpacity(1);
    row_.setGraphicsEffect(effect_);
    paintMask();
    row_.installEventFilter(this);
    if (row_.isVisible()) start();
}

ChatReveal::~ChatReveal() { next_.cancel(); }

double ChatReveal::duration(double height) {
    return (Reveal::shortest +
            Reveal::longer * std::min(std::max(height, 1.0), Reveal::fullHeight) / Reveal::fullHeight) /
           1000;
}

double ChatReveal::uncovered(double progress, double height) {
    return std::max(0.0, progress * (height + Reveal::edge) - Reveal::edge);
}

std::optional<double> ChatReveal::coveredFrom() const {
    if (!isMasked() || progress_ >= 1) return std::nullopt;
    return uncovered(progress_, row_.height()) + Reveal::edge;
}

bool ChatReveal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &row_) {
        if (event->type() == QEvent::Show && !started_) start();
        if (event->type() == QEvent::Resize && isMasked()) paintMask();
    }
    return QObject::eventFilter(watched, event);
}

void ChatReveal::start() {
    if (started_ || progress_ >= 1) return;
    started_ = true;
    if (onReveal_) onReveal_();
    next_ = executor_.schedule(milliseconds(Reveal::firstWait), [this] {
        seconds_ = duration(row_.height());
        from_ = executor_.now();
        frame();
    });
}

// One step of the uncovering, on the executor's clock so tests can step it.
void ChatReveal::frame() {
    const double elapsed = std::chrono::duration<double>(executor_.now() - from_).count();
    progress_ = elapsed >= seconds_ ? 1 : easeOut(elapsed / seconds_);
    paintMask();
    if (progress_ < 1) {
        next_ = executor_.schedule(milliseconds(Reveal::frameInterval), [this] { frame(); });
        return;
    }
    const auto rest = std::chrono::duration_cast<milliseconds>(std::chrono::duration<double>(seconds_)) +
                      milliseconds(Reveal::unmaskDelay) -
                      std::chrono::duration_cast<milliseconds>(executor_.now() - from_);
    next_ = executor_.schedule(std::max(rest, milliseconds(0)), [this] { finish(); });
}

void ChatReveal::finish() {
    finished_ = true;
    row_.setGraphicsEffect(nullptr);  // deletes the effect
    effect_ = nullptr;
    row_.update();
}

void ChatReveal::paintMask() {
    if (!effect_) return;
    const double opaque = uncovered(progress_, row_.height());
    QLinearGradient edge(0, opaque, 0, opaque + Reveal::edge);
    edge.setColorAt(0, Qt::black);
    edge.setColorAt(1, Qt::transparent);
    effect_->setOpacityMask(QBrush(edge));
    emit coverMoved();
}
