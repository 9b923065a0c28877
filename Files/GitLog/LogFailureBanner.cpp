/*
 * Builds a strip for one failure, all of it in the constructor: a red warning symbol, the title
 * above a short detail text, and a dismiss button. The failure isn't kept, so another one needs
 * another banner. Painting only lays a faint red over the whole strip, behind these children.
 */
#include "Files/GitLog/LogFailureBanner.h"

#include "Files/GitLog/GitLogStyle.h"
#include "Files/SidePanel/PanelIconButton.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkTint.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Style.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

LogFailureBanner::LogFailureBanner(const GitFailure& failure, const QString& title, std::function<void()> dismiss,
                                   QWidget* parent)
    : QWidget(parent) {
    const QColor red = QColor::fromRgb(Style::SystemColor::red);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto* symbol = new QLabel(this);
    const qreal ratio = devicePixelRatioF();
    // Rendered at the screen's pixel density, then marked with it: a ratio of 2 gives 28 by 28
    // pixels shown at 14 by 14.
    QPixmap image = QPixmap::fromImage(
        Platform::SymbolImage::render(QStringLiteral("exclamationmark.triangle.fill"), QSize(14, 14) * ratio, red));
    image.setDevicePixelRatio(ratio);
    symbol->setPixmap(image);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new QLabel(this);
    heading->setTextFormat(Qt::PlainText);
    heading->setText(title);
    heading->setFont(ControlPainting::designFont(heading->font(), GitLogStyle::calloutPoints, QFont::DemiBold));
    texts->addWidget(heading);
    auto* detail = new QLabel(this);
    // Git's text may contain angle brackets, which must appear as written and not be read as
    // markup.
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->setFont(ControlPainting::designFont(detail->font(), GitLogStyle::captionPoints));
    // At most three lines of the hint, or else the message.
    const QString text = failure.hint.value_or(failure.message);
    const QFontMetrics metrics(detail->font());
    // Measured after the font is set, because the limit depends on its line spacing: 15 gives a
    // height of 45. Wrapped text beyond that is clipped.
    detail->setMaximumHeight(metrics.lineSpacing() * 3);
    detail->setText(text);
    InkTint::apply(*detail, InkLevel::secondary);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    // The click only runs the callback; the banner doesn't hide or delete itself, so that is left
    // to its owner.
    layout->addWidget(InspectorIconButton::make(QCoreApplication::translate("LogFailureBanner", "Dismiss"),
                                                QStringLiteral("xmark"), std::move(dismiss), this),
                      0, Qt::AlignTop);
}

void LogFailureBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ControlPainting::withOpacity(QColor::fromRgb(Style::SystemColor::red), 0.1));
}
