#pragma once

#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <optional>

class QTextDocument;

// The chat tab's open-URL action: what a clicked link in the chat's text does.
struct ChatOpenUrl {
    std::function<void(const QUrl&)> open;
};

// Handed down from the chat tab; none by default, and then a link opens nothing.
namespace ChatLinkEnvironment {
void setOpenUrl(QWidget& widget, const std::optional<ChatOpenUrl>& action);
std::optional<ChatOpenUrl> openUrl(const QWidget& widget);
}  // namespace ChatLinkEnvironment

// Lays a text out on a document of its own, never the shown one. The same text at a width
// within half a point of the last one reuses the last size.
class ChatTextMeasure {
public:
    // A width below 0 gives the text's natural, unwrapped size.
    QSize size(const QTextDocument& text, quint64 revision, double width);
    int layouts() const { return layouts_; }

private:
    std::optional<quint64> revision_;
    double width_ = 0;
    QSize size_;
    int layouts_ = 0;
};

// Chat text the user reads and selects but does not edit. A click on a link goes to the
// environment's open-URL action and nowhere else. Wrapping text takes the whole width it
// is offered and the height of its text there; natural text its unwrapped size.
class ChatRichText : public QTextBrowser {
    Q_OBJECT
public:
    enum class Wrapping { wraps, natural };
    explicit ChatRichText(Wrapping wrapping, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    const ChatTextMeasure& measure() const { return measure_; }

protected:
    // Links and other accents of the chat's text.
    static QColor linkColor();
    // Builds the text into an empty document in the environment's current colours.
    virtual void build(QTextDocument& document) const = 0;
    // Builds again; an unchanged text keeps the shown document and its selection.
    void refresh();
    bool event(QEvent* event) override;

private:
    void openLink(const QUrl& url);
    // The width to measure at when the layout offers none.
    double widthWithoutOffer() const;

    Wrapping wrapping_;
    quint64 revision_ = 0;
    mutable ChatTextMeasure measure_;
    mutable double lastWidth_ = 0;
};
