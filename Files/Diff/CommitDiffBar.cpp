/*
 * Fills the row inherited from DiffBar with a description of one commit. apply() is the entry
 * point: it takes the theme's colours, empties the row, and builds either a summary of several
 * lines for a whole commit or a single line for one file of it. The layout button is added last,
 * and only when a layout is given. Widgets are made anew on each call, so pointers to them
 * shouldn't be kept across calls.
 */
#include "Files/Diff/CommitDiffBar.h"

#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

CommitDiffBar::CommitDiffBar(QWidget* parent) : DiffBar(parent) {}

// A hash shorter than seven characters comes back whole.
QString CommitDiffBar::shortHash(const QString& hash) { return hash.left(7); }

// Both parts follow the default locale's short format, while detailDate() fixes the order of
// month, day and year and leaves only the month's name and the time to the locale.
QString CommitDiffBar::tooltipDate(const QDateTime& date) {
    const QLocale locale;
    return locale.toString(date.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(date.time(), QLocale::ShortFormat);
}

QString CommitDiffBar::detailDate(const QDateTime& date) {
    const QLocale locale;
    return locale.toString(date.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(date.time(), QLocale::ShortFormat);
}

void CommitDiffBar::clear() {
    while (QLayoutItem* item = row().takeAt(0)) {
        if (QWidget* widget = item->widget()) delete widget;
        if (QLayout* layout = item->layout()) {
            while (QLayoutItem* inner = layout->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
            delete layout;
        }
        delete item;
    }
}

// Plain text keeps a commit message that contains tags from being shown as rich text. The label
// has no parent yet; it gets one when its layout is added to the bar's row.
QLabel* CommitDiffBar::label(const QString& text, const QColor& colour) {
    auto* shown = new QLabel(text);
    shown->setTextFormat(Qt::PlainText);
    paint(*shown, colour);
    return shown;
}

QLabel* CommitDiffBar::hashLabel(const QString& hash) {
    QLabel* shown = label(shortHash(hash), dimColor());
    // The monospaced font is set on the label itself, so it replaces the one inherited from the
    // bar.
    shown->setFont(MonoFont::font(Style::typePoints(hashPoints), QFont::Normal));
    return shown;
}

void CommitDiffBar::apply(const CommitReference& commit, bool isWholeCommit, const CodeTheme& theme,
                          std::optional<DiffLayout> layout, std::function<void(DiffLayout)> choose) {
    // Has to come before any label is made, since textColor() and dimColor() return what it sets
    // and labels keep the colour they were painted with.
    setTheme(theme);
    clear();
    const Qt::Alignment alignment = isWholeCommit ? Qt::AlignTop : Qt::AlignVCenter;
    if (isWholeCommit) {
        auto* summary = new QVBoxLayout;
        summary->setSpacing(2);
        summary->setContentsMargins(0, wholeCommitPadding, 0, wholeCommitPadding);
        QLabel* subject = label(commit.subject(), textColor());
        QFont headline = font();
        headline.setWeight(QFont::DemiBold);
        headline.setPointSizeF(Style::typePoints(13));
        subject->setFont(headline);
        subject->setWordWrap(true);
        subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
        summary->addWidget(subject);
        // A message of a subject alone adds no empty label.
        if (const QString body = commit.body(); !body.isEmpty()) {
            QLabel* shown = label(body, textColor());
            shown->setWordWrap(true);
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Caps the body at eight lines: with a line spacing of 15 it gets at most 120 pixels,
            // and the lines below that are cut off.
            shown->setMaximumHeight(QFontMetrics(shown->font()).lineSpacing() * bodyLines);
            shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            summary->addWidget(shown);
        }
        auto* detail = new QHBoxLayout;
        detail->setSpacing(detailSpacing);
        detail->setContentsMargins(0, 2, 0, 0);
        QLabel* hash = hashLabel(commit.hash);
        hash->setTextInteractionFlags(Qt::TextSelectableByMouse);
        detail->addWidget(hash);
        detail->addWidget(label(QStringLiteral("·"), dimColor()));
        detail->addWidget(label(commit.author, dimColor()));
        detail->addWidget(label(QStringLiteral("·"), dimColor()));
        detail->addWidget(label(detailDate(commit.date), dimColor()));
        detail->addStretch();
        summary->addLayout(detail);
        // The stretch of 1 gives the summary all spare width, which keeps the layout button at the
        // right edge.
        row().addLayout(summary, 1);
    } else {
        auto* symbol = new QLabel;
        showSymbol(*symbol, QStringLiteral("clock.arrow.circlepath"), dimColor());
        row().addWidget(symbol, 0, alignment);
        row().addWidget(hashLabel(commit.hash), 0, alignment);
        // The subject takes the remaining width and is shortened when it doesn't fit, so the
        // author and the date go into the tooltip.
        auto* subject = new OneLineLabel(commit.subject());
        paint(*subject, textColor());
        subject->setToolTip(plainToolTip(commit.author + QStringLiteral(" · ") + tooltipDate(commit.date)));
        row().addWidget(subject, 1, alignment);
    }
    row().addSpacing(spacing);
    // Without a button made here layoutButton() returns null once the earlier button is deleted,
    // because the member is a QPointer.
    if (!layout) return;
    // The layout is captured by value, so a press asks for the opposite of the one shown at this
    // call: side by side asks for inline. The button doesn't change by itself; the next apply()
    // brings the new state. An empty choose makes the press do nothing.
    layoutButton_ = makeLayoutButton([layout, choose = std::move(choose)] {
        if (choose) choose(flipped(*layout));
    });
    showLayout(*layoutButton_, *layout);
    if (isWholeCommit) layoutButton_->setContentsMargins(0, 4, 0, 0);
    row().addWidget(layoutButton_, 0, isWholeCommit ? Qt::AlignTop : Qt::AlignVCenter);
    if (isWholeCommit) row().setAlignment(layoutButton_, Qt::AlignTop);
}
