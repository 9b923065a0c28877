/*
 * Draws the small overlay widgets of a terminal and lays out their contents. Each takes its data
 * in its constructor, and the backgrounds are painted by one shared helper that reads the window
 * theme at every paint, so a repaint picks up a changed theme. The drop notice is built from the
 * inside out: a free function makes the row, then the capsule adopts it. User actions leave
 * through the callbacks handed to the constructors.
 */
#include "Terminal/Surface/TerminalNotices.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

namespace Metrics = Style::TerminalNotice;

// Free functions and classes here share the translation context "TerminalView"; strings filed
// under another context would not be found.
QString tr(const char* text) { return QCoreApplication::translate("TerminalView", text); }

QFont noticeFont(const QWidget& widget) { return ControlPainting::designFont(widget.font(), Metrics::pointSize); }

QColor primary(const QWidget& widget) { return ViewEnvironment::ink(widget, InkLevel::primary); }

// The theme is optional: a widget outside a themed window falls back to its palette.
QColor noticeBackground(const QWidget& widget) {
    const std::optional<WindowTheme> theme = ViewEnvironment::windowTheme(widget);
    return theme ? theme->background : widget.palette().color(QPalette::Window);
}

// A filled shape with a one-point stroke just inside its edge.
void paintEdged(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& stroke) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-wide pen is centred on its path, so the path moves in by half: an edge at 0 gets its
    // path at 0.5 and the stroke covers 0 to 1. The radius shrinks by the same half to keep both
    // corners concentric.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, radius - 0.5, radius - 0.5);
}

// Installs the layout on the owner, which must not have one yet. Margins start at zero; callers
// that need padding set it afterwards.
QHBoxLayout* row(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

NoticeSymbol::NoticeSymbol(QString symbol, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), color_(std::move(color)) {
    setFixedSize(sizeHint());
}

QSize NoticeSymbol::sizeHint() const { return {Metrics::iconSize, Metrics::iconSize}; }

void NoticeSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The ink is looked up at each paint rather than stored.
    const QColor ink = color_.value_or(ViewEnvironment::ink(*this, InkLevel::secondary));
    ControlPainting::drawSymbol(painter, symbol_, rect(), ink, devicePixelRatioF());
}

NoticeCapsule::NoticeCapsule(QWidget* content, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Metrics::capsulePaddingX, Metrics::capsulePaddingY, Metrics::capsulePaddingX,
                               Metrics::capsulePaddingY);
    // The capsule becomes the owner of the content, which may arrive without a parent. The font is
    // set after that and derives from the capsule's own.
    content->setParent(this);
    content->setFont(noticeFont(*this));
    layout->addWidget(content);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    // The opacity is a fraction scaled to an alpha of 0 to 255, so 0.5 would give 127.
    shadow->setColor(QColor(0, 0, 0, int(255 * Metrics::shadowOpacity)));
    shadow->setBlurRadius(Metrics::shadowRadius * 2);
    shadow->setOffset(0, Metrics::shadowOffsetY);
    setGraphicsEffect(shadow);
}

void NoticeCapsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A radius of half the height makes the ends full half circles at whatever height the content
    // asks for.
    paintEdged(painter, rect(), height() / 2.0, noticeBackground(*this),
               ControlPainting::withOpacity(primary(*this), Metrics::border));
}

namespace {

// Returns a row without a parent, because it is made before the capsule that will own it exists.
// An error gets the warning symbol and a dismiss button; otherwise a spinner takes the symbol's
// place and dismiss is not used.
QWidget* dropRow(const QString& message, bool isError, std::function<void()> dismiss) {
    auto* content = new QWidget;
    QHBoxLayout* layout = row(content, Metrics::dropSpacing);
    if (isError) {
        layout->addWidget(new NoticeSymbol(QStringLiteral("exclamationmark.triangle.fill"),
                                           QColor::fromRgb(Style::SystemColor::orange), content));
    } else {
        auto* spinner = new SpinningArc(primary(*content), Metrics::spinnerLine, IndicatorClock::shared(), content);
        spinner->setFixedSize(Metrics::iconSize, Metrics::iconSize);
        layout->addWidget(spinner);
    }
    auto* text = new QLabel(message, content);
    // The message is shown literally; QLabel's automatic format could take markup in it for rich
    // text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(noticeFont(*text));
    // Caps the wrapped text at a number of lines: with a line spacing of 16 and 3 lines it gets at
    // most 48.
    text->setMaximumHeight(text->fontMetrics().lineSpacing() * Metrics::dropMessageLines);
    layout->addWidget(text, 1);
    if (isError) {
        auto* button = new QuietIconButton(QStringLiteral("xmark"), Metrics::iconSize + 4, content);
        button->setToolTip(tr("Dismiss"));
        // The content is the connection's context, so the callback cannot run once the row is
        // destroyed.
        QObject::connect(button, &QAbstractButton::clicked, content, std::move(dismiss));
        layout->addWidget(button);
    }
    return content;
}

}  // namespace

DropNoticeView::DropNoticeView(const QString& message, bool isError, std::function<void()> dismiss, QWidget* parent)
    : NoticeCapsule(dropRow(message, isError, std::move(dismiss)), parent) {}

PhoneDriverNotice::PhoneDriverNotice(const TerminalDaemonRecords::PhoneDriver& driver, std::function<void()> restore,
                                     QWidget* parent)
    : QWidget(parent) {
    QHBoxLayout* layout = row(this, Metrics::phoneSpacing);
    layout->setContentsMargins(Metrics::phonePaddingX, Metrics::phonePaddingY, Metrics::phonePaddingX,
                               Metrics::phonePaddingY);
    layout->addWidget(new NoticeSymbol(QStringLiteral("iphone"), std::nullopt, this));
    auto* label = new QLabel(text(driver), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(noticeFont(*this));
    layout->addWidget(label);
    // The same flag adds the button and, below, lets the notice take mouse events, so a button
    // exists only where it can be clicked.
    if (driver.isKept) {
        auto* button = new QPushButton(tr("Restore"), this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(noticeFont(*this));
        button->setToolTip(tr("Resize the terminal back to this window"));
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: palette(link); padding: 0; }"));
        connect(button, &QPushButton::clicked, this, std::move(restore));
        layout->addWidget(button);
    }
    // A plain notice never blocks clicks on the terminal.
    setAttribute(Qt::WA_TransparentForMouseEvents, !driver.isKept);
}

// An empty name selects wording that needs none. With the name "Phone", a kept size reads "Still
// sized for Phone", and one still in use "Sized for Phone while it's viewing this terminal".
QString PhoneDriverNotice::text(const TerminalDaemonRecords::PhoneDriver& driver) {
    if (driver.isKept)
        return driver.name.isEmpty() ? tr("Still sized for your iPhone") : tr("Still sized for ") + driver.name;
    return driver.name.isEmpty() ? tr("Sized for your iPhone while it's viewing this terminal")
                                 : tr("Sized for ") + driver.name + tr(" while it's viewing this terminal");
}

void PhoneDriverNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintEdged(painter, rect(), height() / 2.0, noticeBackground(*this),
               ControlPainting::withOpacity(primary(*this), Metrics::phoneBorder));
}

HoveredLinkView::HoveredLinkView(const QString& link, QWidget* parent)
    : QWidget(parent), link_(link), label_(new QLabel(this)) {
    QHBoxLayout* layout = row(this, 0);
    layout->setContentsMargins(Metrics::linkPaddingX, Metrics::linkPaddingY, Metrics::linkPaddingX,
                               Metrics::linkPaddingY);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(noticeFont(*this));
    layout->addWidget(label_);
    setMaximumWidth(Metrics::linkMaximumWidth);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setText(link_);
}

// Measures the full link, not the label's text, which may already be shortened; otherwise a view
// that once shrank would never ask for its room back. An advance of 300 with padding 10 asks for
// 320, unless the maximum is lower.
QSize HoveredLinkView::sizeHint() const {
    const int text = label_->fontMetrics().horizontalAdvance(link_) + 2 * Metrics::linkPaddingX;
    return {std::min(text, Metrics::linkMaximumWidth), QWidget::sizeHint().height()};
}

void HoveredLinkView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Takes off the same padding the layout uses, so the shortened text fits the label. Starting
    // from the stored link each time brings the whole address back when the view grows.
    const int room = width() - 2 * Metrics::linkPaddingX;
    label_->setText(label_->fontMetrics().elidedText(link_, Qt::ElideMiddle, room));
}

void HoveredLinkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintEdged(painter, rect(), Metrics::linkRadius, noticeBackground(*this),
               ControlPainting::withOpacity(primary(*this), Metrics::border));
}
