/*
 * Builds a window-modal sheet of fixed size entirely in its constructor and keeps no reference to
 * the failure afterwards. One static helper picks the text for both the text field and the Copy
 * button, so the clipboard gets the same string the sheet shows. The rounded background comes from
 * a wrapper widget, with a see-through text edit laid on top of it.
 */
#include "Files/Changes/FailureDetails.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int radius = 6;
constexpr int textPadding = 8;

// The text's rounded box on the text background, clipping the text inside it.
class TextBox final : public QWidget {
public:
    explicit TextBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ControlPainting::fillRounded(painter, rect(), radius, palette().color(QPalette::Base));
    }
};

}  // namespace

// Only an empty string falls back to the message; details made of blanks still count as output.
QString FailureDetails::output(const GitFailure& failure) {
    return failure.details.isEmpty() ? failure.message : failure.details;
}

FailureDetails::FailureDetails(const GitFailure& failure, QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setFixedSize(width, height);
    ViewEnvironment::setStandardInk(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(GitDialogStyle::padding, GitDialogStyle::padding, GitDialogStyle::padding,
                               GitDialogStyle::padding);
    column->setSpacing(GitDialogStyle::spacing);
    auto* title = new InkLabel(failure.title(), InkLevel::primary, GitDialogStyle::headline, QFont::DemiBold, this);
    column->addWidget(title);

    auto* box = new TextBox(this);
    auto* boxLayout = new QVBoxLayout(box);
    // The corners' width keeps the text and its scroll bar inside the rounded box.
    boxLayout->setContentsMargins(radius / 2, radius / 2, radius / 2, radius / 2);
    text_ = new QPlainTextEdit(output(failure), box);
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setFont(MonoFont::font(Style::typePoints(GitDialogStyle::callout), QFont::Normal));
    // The layout margin and the document margin add up to the padding: 6 / 2 = 3 px outside and 8
    // - 3 = 5 px inside put the text 8 px from the box's edge, while the scroll bar sits only 3 px
    // in.
    text_->document()->setDocumentMargin(textPadding - radius / 2);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The base colour and the viewport's fill both have to go, or the text edit would paint a
    // square over the rounded box.
    QPalette clear = text_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    text_->setPalette(clear);
    text_->viewport()->setAutoFillBackground(false);
    boxLayout->addWidget(text_);
    column->addWidget(box, 1);

    auto* buttons = new QHBoxLayout;
    copy_ = new QPushButton(tr("Copy"), this);
    // Push buttons in a dialog are auto-default, so a focused Copy would otherwise take Return
    // away from OK.
    copy_->setAutoDefault(false);
    // The text is captured by value because the failure reference need not outlive the
    // constructor.
    connect(copy_, &QPushButton::clicked, this, [shown = output(failure)] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(shown);
    });
    buttons->addWidget(copy_);
    buttons->addStretch(1);
    ok_ = new QPushButton(tr("OK"), this);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok_);
    column->addLayout(buttons);
    ok_->setFocus(Qt::OtherFocusReason);
}
