#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QWidget>

#include <QPointer>

// The measured heights of a side-by-side diff's note cards, by card key: the right column's
// cards write them, the left column's spacers read them so both columns stay level.
class CardHeights final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QHash<QString, double>& heights() const { return heights_; }
    void set(const QString& key, double height);
    // Notifies only when the map differs.
    void replace(const QHash<QString, double>& heights);

signals:
    void heightsChanged();

private:
    QHash<QString, double> heights_;
};

// The empty block opposite a card in the left column: as tall as the card's row less its
// 8-point inset, 56 points until the card has been measured.
class CardSpacer final : public QWidget {
    Q_OBJECT
public:
    static constexpr double unmeasuredHeight = 56;
    static constexpr double rowInset = 8;

    CardSpacer(CardHeights& heights, QString key, QWidget* parent = nullptr);

    double spacerHeight() const;
    QSize sizeHint() const override;

private:
    QPointer<CardHeights> heights_;
    QString key_;
};
