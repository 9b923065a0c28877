#pragma once

#include "TolvaCore/Chat/ChatAttachment.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QScrollArea>
#include <QUuid>

#include <functional>
#include <vector>

class QHBoxLayout;

// The pending attachments above the chat input, a picture as a square thumbnail and any
// other file as a chip with its name and size, each with a remove button. It keeps no
// attachments of its own: removing calls the action, the owner sets the new list.
class ChatAttachmentStrip final : public QScrollArea {
    Q_OBJECT
public:
    using Remove = std::function<void(const QUuid&)>;

    explicit ChatAttachmentStrip(Remove remove, QWidget* parent = nullptr);

    // Items of attachments still listed are kept, with their thumbnails.
    void setAttachments(const std::vector<ChatAttachment>& attachments);
    // The item widgets in the order shown.
    QList<QWidget*> items() const;

protected:
    // A mouse has only the vertical wheel: it moves the row sideways.
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* makeItem(const ChatAttachment& attachment);

    Remove remove_;
    QWidget* row_;
    QHBoxLayout* layout_;
    QHash<QUuid, QWidget*> items_;
    QList<QUuid> order_;
};

// One picture of the strip: its thumbnail, decoded off the main thread each time it is
// shown, or the "photo" symbol until then and for bytes that are no picture.
class ChatAttachmentThumbnail final : public QWidget {
    Q_OBJECT
public:
    explicit ChatAttachmentThumbnail(const ChatAttachment& attachment, QWidget* parent = nullptr);

    const QImage& thumbnail() const { return thumbnail_; }

signals:
    void decoded();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray data_;
    QImage thumbnail_;
};

// One other file of the strip: its name, cut in the middle when long, and its size.
class ChatFileChip final : public QWidget {
    Q_OBJECT
public:
    ChatFileChip(QString name, qint64 size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QString sizeText() const;
    // The name as drawn.
    QString shownName() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int textLeft() const;
    QString name_;
    qint64 size_;
};

// The small round button over an item's top-right corner that removes it.
class ChatRemoveButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChatRemoveButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
