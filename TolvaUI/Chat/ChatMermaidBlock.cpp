/*
 * Shows one diagram fence in one of three states, read from shown_: a spinner in a box, a painted
 * diagram, or child widgets with the source and a warning. render asks for the outcome of the
 * current key, which is the source plus the light or dark kind, and keeps the answer in rendered_.
 * refresh then picks the outcome to display, stores it in shown_ and adjusts the children; sizing
 * and painting read only shown_. Asking waits until the block is shown, or until the theme changes
 * while it is visible.
 */
#include "TolvaUI/Chat/ChatMermaidBlock.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace DiagramStyle = ChatStyle::Diagram;
using Failure = MermaidRenderer::Failure;
using Diagram = MermaidRenderer::Diagram;

namespace {

// Used for the note and for measuring its icon, so the icon is as tall as one line of the note.
QFont noteFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(Style::typePoints(DiagramStyle::noteSize));
    return font;
}

}  // namespace

ChatMermaidBlock::ChatMermaidBlock(QString code, QWidget* parent)
    : QWidget(parent), code_(std::move(code)),
      spinner_(new SpinningArc(ChatPalette::of(*this).secondary, DiagramStyle::spinnerLineWidth,
                               IndicatorClock::shared(), this)) {
    spinner_->resize(DiagramStyle::spinnerSide, DiagramStyle::spinnerSide);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Picks up an outcome the renderer has already stored, so such a block starts without the
    // loading box. Nothing is asked for here.
    refresh();
}

MermaidRenderer::Key ChatMermaidBlock::key() const {
    return {code_, ViewEnvironment::isDark(*this) ? MermaidRenderer::Kind::dark : MermaidRenderer::Kind::light};
}

std::optional<MermaidRenderer::Outcome> ChatMermaidBlock::currentOutcome() const {
    const MermaidRenderer::Key current = key();
    // rendered_ may still hold the other kind's answer after a theme change, so it counts only
    // while its key matches.
    if (rendered_ && rendered_->first == current) return rendered_->second;
    if (const MermaidRenderer* renderer = ChatDiagramEnvironment::renderer(*this))
        return renderer->cachedDiagram(current.source, current.kind);
    return std::nullopt;
}

QString ChatMermaidBlock::failureText(const Failure& failure) {
    // Only this reason puts the message in the text: "bad arrow" becomes "Couldn't draw this
    // diagram: bad arrow".
    if (failure.reason == Failure::Reason::invalid)
        return QStringLiteral("Couldn't draw this diagram: ") + failure.message;
    return QStringLiteral("Couldn't draw this diagram.");
}

void ChatMermaidBlock::copySource() const {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(code_);
}

void ChatMermaidBlock::render() {
    const MermaidRenderer::Key current = key();
    // asked_ keeps repeated show events from asking again while an answer is pending. It remembers
    // only the latest key, so going light, dark, light asks for light a second time unless its
    // answer is still in rendered_.
    if ((rendered_ && rendered_->first == current) || asked_ == current) return;
    asked_ = current;
    MermaidRenderer* renderer = ChatDiagramEnvironment::renderer(*this);
    if (!renderer) {
        // A window that draws no diagrams shows their source.
        rendered_ = {current, Failure{}};
        return refresh();
    }
    Platform::whenFinished(renderer->render(current.source, current.kind), this,
                           [this, current](const MermaidRenderer::Outcome& outcome) {
                               // An answer for a key this view no longer shows is left alone.
                               if (current != key()) return;
                               rendered_ = {current, outcome};
                               refresh();
                           });
}

void ChatMermaidBlock::refresh() {
    // A snapshot, so that height, size hint and painting agree with each other until the next
    // refresh even if the renderer's stored outcomes change meanwhile.
    shown_ = currentOutcome();
    const auto& outcome = shown_;
    const auto* failure = outcome ? std::get_if<Failure>(&*outcome) : nullptr;
    spinner_->setVisible(!outcome);
    spinner_->setColor(ChatPalette::of(*this).secondary);
    setAccessibleName(outcome && !failure ? QStringLiteral("Mermaid Diagram") : QString());
    // Built at most once, on the first failure. The code never changes, so a later failure reuses
    // these widgets and only the note, colours and icon are set again below.
    if (failure && !failure_) {
        failure_ = new QWidget(this);
        auto* stack = new QVBoxLayout(failure_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(DiagramStyle::failureSpacing);
        stack->addWidget(new ChatCodeBlock(code_, QStringLiteral("mermaid"), failure_));
        auto* row = new QHBoxLayout;
        row->setSpacing(DiagramStyle::noteIconSpacing);
        auto* icon = new QLabel(failure_);
        // The name is how the icon label is found again further down, since no member points to
        // it.
        icon->setObjectName(QStringLiteral("warningIcon"));
        row->addWidget(icon, 0, Qt::AlignTop);
        note_ = new QLabel(failure_);
        note_->setWordWrap(true);
        note_->setFont(noteFont());
        // With the label's automatic format, a message containing tags would be shown as rich text
        // instead of literally.
        note_->setTextFormat(Qt::PlainText);
        row->addWidget(note_, 1);
        stack->addLayout(row);
        // The block may already have its final size, in which case no resize event would come to
        // place the new child.
        failure_->setGeometry(rect());
        // The code's own text menu would hide "Copy Source".
        for (QWidget* child : failure_->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    // A child created under a visible parent stays hidden until it is shown. This also hides the
    // failure again when the other theme's outcome is a diagram.
    if (failure_) failure_->setVisible(failure);
    if (failure) {
        const ChatPalette palette = ChatPalette::of(*this);
        note_->setText(failureText(*failure));
        QPalette colors = note_->palette();
        colors.setColor(QPalette::WindowText, palette.tertiary);
        note_->setPalette(colors);
        const int side = QFontMetrics(noteFont()).height();
        // The icon is drawn in device pixels and then marked with the ratio: a side of 16 at ratio
        // 2 gives 32 by 32 pixels shown at 16 by 16.
        const qreal ratio = devicePixelRatioF();
        QImage image = Platform::SymbolImage::render(QStringLiteral("exclamationmark.triangle"),
                                                     QSize(side, side) * ratio, palette.tertiary);
        image.setDevicePixelRatio(ratio);
        failure_->findChild<QLabel*>(QStringLiteral("warningIcon"))->setPixmap(QPixmap::fromImage(image));
    }
    // The states differ in height, so the parent layout has to measure again; the repaint is asked
    // for separately because the size may turn out the same.
    updateGeometry();
    update();
}

QSizeF ChatMermaidBlock::imageSize(const Diagram& diagram, int width) {
    // At most its own width, and never wider than the box less its insets.
    const double shownWidth = std::min(diagram.size.width(), std::max(width - 2.0 * DiagramStyle::inset, 0.0));
    // The aspect comes from the image's pixels, whose number may differ from the diagram's size. A
    // 600 by 300 image shown 200 wide is 100 high; an image without width gives height 0 instead
    // of a division by zero.
    const double aspect = diagram.image.width() > 0 ? double(diagram.image.height()) / diagram.image.width() : 0;
    return {shownWidth, shownWidth * aspect};
}

bool ChatMermaidBlock::hasHeightForWidth() const { return true; }

int ChatMermaidBlock::heightForWidth(int width) const {
    const auto& outcome = shown_;
    if (!outcome) return DiagramStyle::loadingHeight;
    // failure_ exists whenever shown_ holds a Failure, because refresh sets the one and builds the
    // other in the same call.
    if (std::holds_alternative<Failure>(*outcome)) return failure_->heightForWidth(width);
    // Rounded up so that a fractional height is not cut off: 100.2 becomes 101, plus the inset
    // above and below.
    return int(std::ceil(imageSize(std::get<Diagram>(*outcome), width).height())) + 2 * DiagramStyle::inset;
}

QSize ChatMermaidBlock::sizeHint() const {
    const auto& outcome = shown_;
    if (outcome && std::holds_alternative<Failure>(*outcome)) return failure_->sizeHint();
    // While loading, the hint is a square with loadingHeight as its side.
    const int width = outcome ? int(std::ceil(std::get<Diagram>(*outcome).size.width())) + 2 * DiagramStyle::inset
                              : DiagramStyle::loadingHeight;
    return {width, heightForWidth(width)};
}

bool ChatMermaidBlock::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent()) {
        // Light to dark shows the other kind's stored outcome, else the loading box.
        refresh();
        // A hidden block leaves the asking to its next showEvent.
        if (isVisible()) render();
    }
    return QWidget::event(event);
}

// Watches the widgets inside failure_. Returning true keeps the child from opening its own menu
// after this one; other events pass through.
bool ChatMermaidBlock::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu) return QWidget::eventFilter(watched, event);
    contextMenuEvent(static_cast<QContextMenuEvent*>(event));
    return true;
}

void ChatMermaidBlock::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    render();
}

void ChatMermaidBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    if (failure_) failure_->setGeometry(rect());
}

void ChatMermaidBlock::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QImage icon = Platform::SymbolImage::render(QStringLiteral("doc.on.doc"), QSize(16, 16) * devicePixelRatioF(),
                                                palette().color(QPalette::WindowText));
    icon.setDevicePixelRatio(devicePixelRatioF());
    menu.addAction(QPixmap::fromImage(icon), QStringLiteral("Copy Source"), this, &ChatMermaidBlock::copySource);
    // exec returns only once the menu has closed, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

void ChatMermaidBlock::paintEvent(QPaintEvent*) {
    const auto& outcome = shown_;
    // The children of failure_ draw this state, without the box behind them.
    if (outcome && std::holds_alternative<Failure>(*outcome)) return;
    QPainter painter(this);
    ChatPalette::of(*this).paintBox(painter, rect(), DiagramStyle::cornerRadius, DiagramStyle::borderWidth);
    if (!outcome) return;
    const auto& diagram = std::get<Diagram>(*outcome);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = imageSize(diagram, width());
    // Centred across and one inset from the top; heightForWidth has counted the same inset below.
    painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, DiagramStyle::inset), size), diagram.image);
}
