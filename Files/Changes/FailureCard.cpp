/*
 * Lays out one failed operation as a tinted card with title, optional hint, shortened message and,
 * for long details, a link to them. The card keeps a copy of its failure and never changes it; a
 * new failure needs a new card. Both buttons only call the functions passed in, so removing the
 * card is up to its owner.
 */
#include "Files/Changes/FailureCard.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/LinkButton.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

constexpr int radius = 6;
constexpr double tint = 0.1;
constexpr int dismissSide = 16;

// QColor built from a QRgb ignores its alpha and is opaque; paintEvent() applies the tint
// separately.
QColor red() { return QColor(QRgb(Style::SystemColor::red)); }

// Counts what a reader sees as characters, not UTF-16 units: an "e" followed by a combining accent
// is one. Empty text gives 0.
qsizetype graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

// Sized to the line height of the title's font size, so the two match in the header.
QLabel* warningIcon(QWidget* parent) {
    auto* icon = new QLabel(parent);
    const int side = QFontMetrics(ControlPainting::designFont(parent->font(), GitDialogStyle::callout)).height();
    icon->setPixmap(ControlPainting::symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), side, red(),
                                                  parent->devicePixelRatioF()));
    return icon;
}

}  // namespace

// Either limit is enough, and both must be exceeded, not just reached. Empty lines don't count:
// "a\n\nb" is two lines. The slower walk over the characters is made only when the lines stay
// within their limit.
bool FailureCard::hasLongDetails(const QString& details) {
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\v\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    return details.split(lineBreak, Qt::SkipEmptyParts).size() > longDetailsLines ||
           graphemes(details) > longDetailsCharacters;
}

FailureCard::FailureCard(const GitFailure& failure, std::function<void()> showDetails, std::function<void()> dismiss,
                         QWidget* parent)
    : QWidget(parent), failure_(failure) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Style::Spacing::small, Style::Spacing::small, Style::Spacing::small,
                               Style::Spacing::small);
    column->setSpacing(Style::Spacing::xSmall);

    auto* header = new QHBoxLayout;
    header->setSpacing(Style::Spacing::xSmall);
    header->addWidget(warningIcon(this));
    auto* title = new InkLabel(failure.title(), InkLevel::primary, GitDialogStyle::callout, QFont::DemiBold, this);
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    header->addSpacing(Style::Spacing::xSmall);
    dismiss_ = new QuietIconButton(QStringLiteral("xmark"), dismissSide, this);
    dismiss_->setToolTip(tr("Dismiss"));
    dismiss_->setAccessibleName(tr("Dismiss"));
    connect(dismiss_, &QAbstractButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
    header->addWidget(dismiss_);
    column->addLayout(header);

    if (failure.hint) {
        auto* hint = new InkLabel(*failure.hint, InkLevel::primary, GitDialogStyle::callout, QFont::Normal, this);
        // Plain text keeps angle brackets in the text from being taken for markup.
        hint->setTextFormat(Qt::PlainText);
        column->addWidget(hint);
    }

    message_ = new InkLabel(failure.message, InkLevel::secondary, GitDialogStyle::caption, QFont::Normal, this);
    message_->setTextFormat(Qt::PlainText);
    // Set before the height limit below, which is measured from this font.
    message_->setFont(MonoFont::font(Style::typePoints(GitDialogStyle::caption), QFont::Normal));
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // Three lines of the message; the rest is in the details.
    message_->setMaximumHeight(QFontMetrics(message_->font()).lineSpacing() * messageLines);
    column->addWidget(message_);

    // Without long details there is no link, and showDetails is dropped unused.
    if (hasLongDetails(failure.details)) {
        details_ = makeLinkButton(tr("Details…"), GitDialogStyle::caption, this);
        connect(details_, &QPushButton::clicked, this, [showDetails = std::move(showDetails)] { showDetails(); });
        column->addWidget(details_, 0, Qt::AlignLeft);
    }
}

// Children paint after their parent, so the tint lies behind the labels and buttons.
void FailureCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ControlPainting::fillRounded(painter, rect(), radius, ControlPainting::withOpacity(red(), tint));
}
