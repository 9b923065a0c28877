#pragma once

#include "Tolva/Phone/PhonePaneModel.h"

#include <QWidget>

class InterfaceStyle;
class QLabel;
class QPushButton;

// The QR code of a pairing: dimmed under a check mark once a phone used it.
class PairingCodeImage final : public QWidget {
    Q_OBJECT
public:
    PairingCodeImage(QImage image, bool isPaired, const InterfaceStyle& style, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    bool isPaired_;
    const InterfaceStyle& style_;
};

// A pairing in progress: its code, what each offered machine has seen of it, and the
// buttons to copy the link, pair another phone or hide it.
class InlinePairing final : public QWidget {
    Q_OBJECT
public:
    InlinePairing(const PhonePaneModel& model, std::function<void()> pairAnother, std::function<void()> hide,
                  const InterfaceStyle& style, QWidget* parent = nullptr);
    QPushButton* copyButton() const { return copy_; }
    QPushButton* pairAnotherButton() const { return pairAnother_; }

private:
    QPushButton* copy_ = nullptr;
    QPushButton* pairAnother_ = nullptr;
    QPushButton* hide_;
};

// The content of the pairing step: the explanation and its button, or the pairing, and the
// message of a failed attempt.
class PairingStep final : public QWidget {
    Q_OBJECT
public:
    static const QString accountFooter;

    PairingStep(PhonePaneModel& model, const InterfaceStyle& style, QWidget* parent = nullptr);
    QPushButton* showButton() const { return show_; }
    InlinePairing* pairing() const { return pairing_; }

private:
    QPushButton* show_ = nullptr;
    InlinePairing* pairing_ = nullptr;
};
