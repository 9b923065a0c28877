#pragma once

#include <QPainterPath>
#include <QWidget>

// A main pane of a window. Under a glass window theme it floats as a card: inset from
// the window's sides and foot, the theme's background at the pane opacity, a hairline
// border and a soft shadow, its content clipped to rounded bottom corners. Under a solid
// theme or none the content is shown unchanged.
class PaneCard final : public QWidget {
    Q_OBJECT
public:
    explicit PaneCard(QWidget* content, QWidget* parent = nullptr);

    bool isCard() const;
    QWidget* content() const { return content_; }
    // The card's outline in its own coordinates; it runs on above the top edge, so only
    // the bottom corners show round.
    QPainterPath cardPath() const;
    // The content's clip: square top corners, rounded bottom ones; none without a card.
    static QPainterPath clipPath(const QRectF& rect, std::optional<qreal> radius);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void clipContent();
    QWidget* content_;
};
