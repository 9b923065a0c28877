/*
 * Stacks a dialog top to bottom in one column: the constructor adds the title, subclasses append
 * their content, and addButtons() puts the button row at the end, so it is called last. Until then
 * the Cancel and primary pointers are null, which the key handler allows for. Repository state
 * isn't stored here but looked up in the shared monitor on each call. The name helpers at the end
 * turn typed text into a revision or branch name and check it without running git.
 */
#include "Files/GitDialogs/GitDialogFrame.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

GitDialogFrame::GitDialogFrame(const QString& title, int width, Project project, GitDialogContext context,
                               QWidget* parent)
    : QWidget(parent), project_(std::move(project)), context_(std::move(context)) {
    setFixedWidth(width);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(GitDialogStyle::padding, GitDialogStyle::padding, GitDialogStyle::padding,
                                GitDialogStyle::padding);
    column_->setSpacing(GitDialogStyle::spacing);
    title_ = new InkLabel(title, InkLevel::primary, GitDialogStyle::headline, QFont::Bold, this);
    // Titles can carry a branch name, and plain text keeps one like "<b>x" from being read as
    // markup.
    title_->setTextFormat(Qt::PlainText);
    column_->addWidget(title_);
    // No argument of the signal is looked at and no project is filtered out, so an override should
    // ask changes() for its own project's state. Nothing is called for the state at construction.
    connect(&monitor(), &ChangesMonitor::changesChanged, this, [this] { changesChanged(); });
}

void GitDialogFrame::addContent(QWidget* widget) { column_->addWidget(widget); }

void GitDialogFrame::addContent(QLayout* layout) { column_->addLayout(layout); }

QPushButton* GitDialogFrame::makeButton(const QString& title) {
    auto* button = new QPushButton(title, this);
    // Return belongs to the primary button alone, whichever button has the focus.
    button->setAutoDefault(false);
    return button;
}

QPushButton* GitDialogFrame::addButtons(const QString& primaryTitle, std::function<void()> primary,
                                        const QList<QPushButton*>& leading) {
    auto* row = new QHBoxLayout;
    for (QPushButton* button : leading) row->addWidget(button);
    row->addStretch(1);
    cancel_ = makeButton(tr("Cancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
    row->addWidget(cancel_);
    primary_ = makeButton(primaryTitle);
    // Qt answers Return with a default button through QDialog; this frame is a plain QWidget, so
    // keyPressEvent() does that part.
    primary_->setDefault(true);
    connect(primary_, &QPushButton::clicked, this, std::move(primary));
    row->addWidget(primary_);
    column_->addLayout(row);
    return primary_;
}

void GitDialogFrame::setRole(QPushButton* button, Role role) {
    button->setProperty("destructive", role == Role::destructive);
    QPalette palette = button->palette();
    // Role::none puts back the application palette's text colour, so a button can change its role
    // both ways.
    palette.setColor(QPalette::ButtonText, role == Role::destructive ? QColor(Style::SystemColor::red)
                                                                     : QPalette().color(QPalette::ButtonText));
    button->setPalette(palette);
}

QLabel* GitDialogFrame::secondaryText(const QString& text, double size) {
    return new InkLabel(text, InkLevel::secondary, size, QFont::Normal, this);
}

QWidget* GitDialogFrame::progressIndicator() {
    auto* arc = new SpinningArc(ViewEnvironment::ink(*this, InkLevel::secondary), GitDialogStyle::progressLine,
                                IndicatorClock::shared(), this);
    arc->setFixedSize(GitDialogStyle::iconSize, GitDialogStyle::iconSize);
    return arc;
}

QLabel* GitDialogFrame::symbolLabel(const QString& symbol, const QColor& color) {
    auto* label = new QLabel(this);
    const double ratio = devicePixelRatioF();
    // Rendered in device pixels and then marked with the ratio: at a ratio of 2 the 16-point
    // symbol has 32 pixels a side and still takes 16 points. Without the mark it would be drawn
    // twice as large and cut off by the fixed size.
    QImage image =
        Platform::SymbolImage::render(symbol, QSize(GitDialogStyle::iconSize, GitDialogStyle::iconSize) * ratio, color);
    image.setDevicePixelRatio(ratio);
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(GitDialogStyle::iconSize, GitDialogStyle::iconSize);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void GitDialogFrame::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter arrives with KeypadModifier, so that one is let through; Shift+Return and
    // other combinations go on to the parent.
    if (event->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Escape:
        if (cancel_) cancel_->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A disabled primary button does nothing on Return.
        if (primary_ && primary_->isEnabled()) primary_->click();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

std::optional<GitChanges> GitDialogFrame::changes() const {
    const auto& all = monitor().changes();
    const auto found = all.constFind(project_.id);
    // No entry for the project gives nullopt, so callers must handle a missing state; a found one
    // is returned as a copy.
    if (found == all.constEnd()) return std::nullopt;
    return *found;
}

namespace GitNames {

QString trimmed(const QString& text) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // For blanks alone, start runs up to end and the result is empty.
    qsizetype start = 0, end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// "  my new branch " becomes "my-new-branch". A tab inside stays, and isValidBranchName() then
// refuses it as a control character.
QString branchName(const QString& typed) { return trimmed(typed).replace(u' ', u'-'); }

bool isValidBranchName(const QString& name) {
    // The final dot counts for the whole name only: "a." fails here, while "a./b" passes.
    if (name.isEmpty() || name.endsWith(u'.') || name.contains(u"..") || name.contains(u"@{")) return false;
    const auto forbidden = [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u" ~^:?*[\\").contains(c);
    };
    if (std::ranges::any_of(name, forbidden)) return false;
    // Empty parts are kept by the split, so "/a", "a/" and "a//b" are all refused, as are "a/.b"
    // and "a.lock/b".
    for (const QStringView part : QStringView(name).tokenize(u'/'))
        if (part.isEmpty() || part.startsWith(u'.') || part.endsWith(u".lock")) return false;
    return true;
}

}  // namespace GitNames
