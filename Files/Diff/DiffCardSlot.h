#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

// The place of one card in a diff's code view. The code view keeps a card's widget for as
// long as its key stays in the text, while what the key shows changes (a note's card, then
// its editor): the slot swaps its content and keeps its place.
class DiffCardSlot final : public QWidget {
    Q_OBJECT
public:
    explicit DiffCardSlot(QString key, QWidget* parent = nullptr);

    const QString& key() const { return key_; }
    QWidget* content() const { return content_; }
    const QString& contentKind() const { return kind_; }
    // Shows the content in place of the one before, which goes.
    void showContent(QWidget* content, const QString& kind);

private:
    QString key_;
    QString kind_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
};
