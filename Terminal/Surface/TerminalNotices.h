#pragma once

// The small notices laid over a running terminal: the drop notice and the "Copied"
// confirmation at the top, the phone's sizing at the bottom right, the hovered link at the
// bottom left.

#include "Terminal/Daemon/TerminalDaemonRecords.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// A symbol image in a colour, at the notices' icon size.
class NoticeSymbol final : public QWidget {
    Q_OBJECT
public:
    NoticeSymbol(QString symbol, std::optional<QColor> color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    std::optional<QColor> color_;  // none: the secondary ink
};

// Any content on the notices' capsule: padded, filled with the window theme's background (the
// system's window colour outside a themed window), edged and shadowed.
class NoticeCapsule : public QWidget {
    Q_OBJECT
public:
    explicit NoticeCapsule(QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Files dropped on the terminal: an upload under way, or an error the user may dismiss.
class DropNoticeView final : public NoticeCapsule {
    Q_OBJECT
public:
    DropNoticeView(const QString& message, bool isError, std::function<void()> dismiss, QWidget* parent = nullptr);
};

// A paired phone sized the terminal; a kept size offers "Restore".
class PhoneDriverNotice final : public QWidget {
    Q_OBJECT
public:
    PhoneDriverNotice(const TerminalDaemonRecords::PhoneDriver& driver, std::function<void()> restore,
                      QWidget* parent = nullptr);
    static QString text(const TerminalDaemonRecords::PhoneDriver& driver);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The address of the link under the pointer, shortened in the middle.
class HoveredLinkView final : public QWidget {
    Q_OBJECT
public:
    HoveredLinkView(const QString& link, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString link_;
    QLabel* label_;
};
