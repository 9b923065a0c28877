#pragma once

#include <QWidget>

#include <functional>

class InterfaceStyle;

// A small in-window card asking one question with two answers: a quiet decline and a
// filled accept. Its tint follows the window's colours.
class NoticeCard final : public QWidget {
    Q_OBJECT
public:
    NoticeCard(const QString& title, const QString& message, const QString& decline, const QString& accept,
               std::function<void()> onDecline, std::function<void()> onAccept, const InterfaceStyle& style,
               QWidget* parent = nullptr);

    // The colour the card is tinted with.
    QColor tint() const;
    QColor fillColor() const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
