#include "TolvaUI/Chat/ChatRichText.h"

#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(std::optional<ChatOpenUrl>)

namespace ChatLinkEnvironment {

namespace {
constexpr char openUrlKey[] = "tolva.chatOpenUrl";
}  // namespace

void setOpenUrl(QWidget& widget, const std::optional<ChatOpenUrl>& action) {
    ViewEnvironment::setValue(widget, openUrlKey, QVariant::fromValue(action));
}

std::optional<ChatOpenUrl> openUrl(const QWidget& widget) {
    const QVariant value = ViewEnvironment::value(widget, openUrlKey);
    return value.isValid() ? value.value<std::optional<ChatOpenUrl>>() : std::nullopt;
}

}  // namespace ChatLinkEnvironment

namespace {
// Shared by every chat text: a view the layout has not offered a width yet measures at
// the width the last one was offered.
double lastOfferedWidth = 0;
}  // namespace

QSize ChatTextMeasure::size(const QTextDocument& text, quint64 revision, double width) {
    if (revision_ == revision && std::abs(width_ - width) < ChatStyle::Prose::widthTolerance) return size_;
    revision_ = revision;
    width_ = width;
    ++layouts_;
    const std::unique_ptr<QTextDocument> copy(text.clone());
    copy->setTextWidth(width < 0 ? -1 : width);
    const QSizeF laidOut = copy->documentLayout()->documentSize();
    size_ = QSize(int(std::ceil(width < 0 ? copy->idealWidth() : width)), int(std::ceil(laidOut.height())));
    return size_;
}

ChatRichText::ChatRichText(Wrapping wrapping, QWidget* parent) : QTextBrowser(parent), wrapping_(wrapping) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(wrapping == Wrapping::wraps ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(wrapping == Wrapping::wraps ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(wrapping == Wrapping::wraps);
    setSizePolicy(policy);
    connect(this, &QTextBrowser::anchorClicked, this, &ChatRichText::openLink);
}

QColor ChatRichText::linkColor() {
    const InterfaceStyle& style = InterfaceStyle::shared();
    return style.textAccent().value_or(style.accentColor());
}

void ChatRichText::refresh() {
    auto next = std::make_unique<QTextDocument>(this);
    next->setDocumentMargin(0);
    // The first text has nothing to compare with: it is built in place, as one edit, so that
    // the control lays it out once and not a second time when it takes the document.
    if (revision_ == 0) {
        setDocument(next.release());
        QTextCursor edit(document());
        edit.beginEditBlock();
        build(*document());
        edit.endEditBlock();
    } else {
        build(*next);
        if (next->toHtml() == document()->toHtml()) return;
        // The control deletes the document it made; ours go here.
        const std::unique_ptr<QTextDocument> previous(document()->parent() == this ? document() : nullptr);
        setDocument(next.release());
    }
    ++revision_;
    updateGeometry();
}

void ChatRichText::openLink(const QUrl& url) {
    // A link that is no URL does nothing; what an URL opens is the action's business.
    if (!url.isValid() || url.isEmpty()) return;
    if (const auto action = ChatLinkEnvironment::openUrl(*this); action && action->open) action->open(url);
}

bool ChatRichText::hasHeightForWidth() const {
    return wrapping_ == Wrapping::wraps;
}

int ChatRichText::heightForWidth(int width) const {
    if (wrapping_ == Wrapping::natural) return sizeHint().height();
    lastWidth_ = width;
    lastOfferedWidth = width;
    return measure_.size(*document(), revision_, width).height();
}

double ChatRichText::widthWithoutOffer() const {
    if (lastWidth_ > 0) return lastWidth_;
    if (lastOfferedWidth > 0) return lastOfferedWidth;
    return ChatStyle::Prose::defaultWidth;
}

QSize ChatRichText::sizeHint() const {
    return measure_.size(*document(), revision_, wrapping_ == Wrapping::natural ? -1 : widthWithoutOffer());
}

QSize ChatRichText::minimumSizeHint() const {
    return wrapping_ == Wrapping::natural ? sizeHint() : QSize(0, 0);
}

bool ChatRichText::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent()) refresh();
    return QTextBrowser::event(event);
}
