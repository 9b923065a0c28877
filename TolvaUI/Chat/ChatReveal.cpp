#include "TolvaUI/Chat/ChatReveal.h"

#include "TolvaUI/Chat/ChatStyle.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>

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

// Draws the row through its soft edge: what is in sight above the edge, faded down it, and
// nothing below. Only that part is drawn into a picture; an opacity effect draws the whole row
// into one at every frame, which for an answer thousands of lines tall took most of a second
// and as many megabytes as the row has pixels.
class ChatReveal::Mask final : public QGraphicsEffect {
public:
    explicit Mask(QWidget& row) : QGraphicsEffect(&row), row_(row) {}

    void setOpaque(double height) {
        opaque_ = height;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        const QRect uncovered(0, 0, row_.width(), int(std::ceil(opaque_ + Reveal::edge)));
        const QRect shown = row_.visibleRegion().boundingRect() & uncovered;
        if (shown.isEmpty()) return;
        const qreal ratio = painter->device()->devicePixelRatioF();
        QPixmap picture(shown.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        // Drawn from inside the effect, the row draws itself as it is.
        row_.render(&picture, QPoint(), QRegion(shown), QWidget::DrawChildren);
        QPainter fade(&picture);
        fade.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient edge(0, opaque_ - shown.top(), 0, opaque_ + Reveal::edge - shown.top());
        edge.setColorAt(0, Qt::black);
        edge.setColorAt(1, Qt::transparent);
        fade.fillRect(QRect(QPoint(), shown.size()), edge);
        fade.end();
        painter->drawPixmap(shown.topLeft(), picture);
    }

private:
    QWidget& row_;
    double opaque_ = 0;
};

ChatReveal::ChatReveal(QWidget& row, bool masked, std::function<void()> onReveal, Platform::MainExecutor& executor)
    : QObject(&row), row_(row), masked_(masked), onReveal_(std::move(onReveal)), executor_(executor) {
    if (!masked_) return;
    effect_ = new Mask(row_);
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
    effect_->setOpaque(uncovered(progress_, row_.height()));
    emit coverMoved();
}
