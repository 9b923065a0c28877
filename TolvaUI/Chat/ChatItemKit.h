#pragma once

#include "TolvaCore/Agents/AgentStatus.h"
#include "TolvaCore/Chat/ChatItem.h"
#include "TolvaUI/Composer/ChatInlineImages.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatRichText.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ChatConversation;
class QPainter;

// The small pieces every chat item view is made of.
namespace ChatItemKit {

// The interface font and the code font at a size of the design.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);
QFont codeFont(double size, QFont::Weight weight = QFont::Normal);
QColor statusColor(AgentStatus status);
QColor accentColor();
QColor withOpacity(QColor color, double opacity);
// The symbol image in the colour at the size (device pixels), rendered once and then kept:
// rows paint their symbols on every scrolled frame.
QImage symbolImage(const QString& symbol, QSize size, const QColor& color);
// What `draw` draws in the rectangle: on whole device pixels drawn once per look (a key of all
// that the drawing depends on but the size), size and ratio into an image and then kept;
// elsewhere drawn straight.
void paintKept(QPainter& painter, const QRectF& rect, const QString& look,
               const std::function<void(QPainter& painter, const QRectF& rect)>& draw);
// A rounded rectangle filled and edged by a stroke drawn inside it; a clear colour skips; kept.
void paintCard(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border = {},
               double borderWidth = 0);

// The images of a transcript item, fetched through the conversation; a fetch ends with it.
// None without a conversation.
ChatInlineImages::Load transcriptImages(ChatConversation* conversation, std::function<ChatImageRef(int index)> image);

}  // namespace ChatItemKit

// A colour that follows the environment: a palette role or anything else the widget knows.
using ChatColorRole = std::function<QColor(const QWidget&)>;
ChatColorRole paletteRole(QColor ChatPalette::* role);

// A symbol image, tinted and centred in a frame, turned about its centre.
class ChatSymbol final : public QWidget {
    Q_OBJECT
public:
    ChatSymbol(QString symbol, double size, ChatColorRole color, int frameWidth = 0, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setRotation(double degrees);
    double rotation() const { return rotation_; }
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }
    void setColor(ChatColorRole color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int side() const;
    QString symbol_;
    double size_;
    ChatColorRole color_;
    int frameWidth_;
    double rotation_ = 0;
    double opacity_ = 1;
};

// One line of text that is cut where the row has no room for it.
class ChatLineText final : public QWidget {
    Q_OBJECT
public:
    ChatLineText(QString text, QFont font, ChatColorRole color, Qt::TextElideMode elide = Qt::ElideRight,
                 QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(QString text);
    // The text as drawn at the current width.
    QString shownText() const;
    void setColor(ChatColorRole color);
    void setUnderline(ChatColorRole color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    ChatColorRole color_;
    Qt::TextElideMode elide_;
    std::optional<ChatColorRole> underline_;
};

// Plain text the user can select, in one font and colour; wraps to the width it is given.
class ChatPlainText final : public ChatRichText {
    Q_OBJECT
public:
    ChatPlainText(QString text, QFont font, ChatColorRole color, int lineSpacing = 0, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // The width of the longest line, unwrapped.
    int naturalWidth() const;

protected:
    void build(QTextDocument& document) const override;

private:
    QString text_;
    QFont font_;
    ChatColorRole color_;
    int lineSpacing_;
};

// A row whose items keep their natural widths in order of priority: when the row is short,
// the lowest-priority item gives way first, cut to what is left. A stretch pushes the items
// after it to the trailing edge.
class ChatPriorityRow : public QWidget {
    Q_OBJECT
public:
    explicit ChatPriorityRow(int spacing, QMargins margins, QWidget* parent = nullptr);

    void addWidget(QWidget* widget, int priority = 0);
    void addStretch();
    // Places the items again after one changed its natural size or was shown or hidden.
    void relayout();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        QWidget* widget = nullptr;  // none for the stretch
        int priority = 0;
    };
    std::vector<Entry> entries_;
    int spacing_;
    QMargins margins_;
};
