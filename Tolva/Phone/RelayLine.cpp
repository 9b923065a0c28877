/*
 * Fills a settings section once, inside the constructor, with what the account and the given
 * machines say at that moment. An email gives the address and a sign-out button, a server without
 * an email gives a sign-in button, and neither gives a placeholder. Machine rows follow only when
 * there is an email, and an account error comes last in each case. The rows don't listen for
 * changes, so a new state shows only when they are built again.
 */
#include "Tolva/Phone/RelayLine.h"

#include "Platform/Desktop/SymbolImage.h"
#include "Tolva/Phone/PhoneAccount.h"
#include "Tolva/Phone/PhoneMetrics.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Settings/SettingsForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

const QString RelayLine::footer = QStringLiteral(
    "**Relay**, with an account: sign in with the same account on this computer and your iPhone. Your iPhone then "
    "finds "
    "these machines without a code, and reaches them from anywhere when direct doesn't work. End-to-end encrypted.");

namespace {

// A symbol and a title side by side, both in the colour.
QWidget* statusLabel(const QString& symbol, const QString& title, const QColor& color, QWidget* parent) {
    auto* label = new QWidget(parent);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(PhoneMetrics::routeSpacing);
    auto* icon = new QLabel(label);
    const int side = PhoneMetrics::stepIcon;
    // The symbol is rendered in device pixels and then tagged with the ratio, so it stays sharp at
    // its logical size: a side of 16 at ratio 2 would give 32 by 32 pixels drawn as 16 by 16.
    const qreal ratio = label->devicePixelRatioF();
    QImage image = Platform::SymbolImage::render(symbol, QSize(side, side) * ratio, color);
    image.setDevicePixelRatio(ratio);
    icon->setPixmap(QPixmap::fromImage(image));
    row->addWidget(icon);
    auto* text = new QLabel(title, label);
    text->setTextFormat(Qt::PlainText);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    row->addWidget(text);
    return label;
}

}  // namespace

// The section is the parent, so this object is deleted with it.
RelayLine::RelayLine(std::vector<Machine> machines, std::function<void()> signIn, PhoneAccount& account,
                     const InterfaceStyle& style, SettingsFormSection& section)
    : QObject(&section) {
    const auto email = account.signedInEmail();
    const QString server = account.server();
    QStringList accountLines;
    // Shows beside the sign-in button only: with an email, or without a server, the list stays
    // empty.
    if (!email && !server.isEmpty()) accountLines << QStringLiteral("Not signed in");
    if (email) {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        auto* address = new InkLabel(*email, InkLevel::secondary, PhoneMetrics::bodyPointSize, QFont::Normal, content);
        address->setTextFormat(Qt::PlainText);
        row->addWidget(address, 0, Qt::AlignVCenter);
        signOut_ = new QPushButton(QStringLiteral("Sign Out"), content);
        // In a dialog a push button is auto-default unless told otherwise, and Return could then
        // press it.
        signOut_->setAutoDefault(false);
        signOut_->setEnabled(!account.isBusy());
        // The account is the context object, so the connection ends with it and the captured
        // reference isn't used afterwards.
        connect(signOut_, &QPushButton::clicked, &account, [&account] { account.signOut(); });
        row->addWidget(signOut_, 0, Qt::AlignVCenter);
        section.addLabeledContent(QStringLiteral("Tolva Relay"), content, accountLines);
    } else if (!server.isEmpty()) {
        signIn_ = new QPushButton(QStringLiteral("Sign In\u2026"));
        signIn_->setAutoDefault(false);
        connect(signIn_, &QPushButton::clicked, this, [signIn = std::move(signIn)] { signIn(); });
        section.addLabeledContent(QStringLiteral("Tolva Relay"), signIn_, accountLines);
    } else {
        auto* soon = new InkLabel(QStringLiteral("Coming Soon"), InkLevel::secondary, PhoneMetrics::bodyPointSize,
                                  QFont::Normal, nullptr);
        section.addLabeledContent(QStringLiteral("Tolva Relay"), soon, accountLines);
    }
    if (email)
        for (const Machine& machine : machines) {
            // No relay status means no row, unlike a status that says the relay is not connected.
            if (!machine.relay) continue;
            const bool connected = machine.relay->connected;
            QStringList lines;
            // An error is shown only while the relay is down; one left beside a working connection
            // is passed over.
            if (!connected && machine.relay->error) lines << *machine.relay->error;
            QWidget* state =
                connected ? statusLabel(QStringLiteral("checkmark.icloud"), QStringLiteral("Connected to the relay"),
                                        AgentPresentation::secondaryColor(), nullptr)
                          : statusLabel(QStringLiteral("icloud.slash"), QStringLiteral("Not connected to the relay"),
                                        AgentPresentation::color(AgentStatus::needsInput, style), nullptr);
            section.addLabeledContent(machine.name, state, lines);
        }
    // Outside the email check, so an error also shows while signed out.
    if (const auto error = account.error()) {
        auto* text = new QLabel(*error);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(ControlPainting::designFont(text->font(), PhoneMetrics::calloutPointSize));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, AgentPresentation::color(AgentStatus::failed, style));
        text->setPalette(palette);
        section.addRow(text);
    }
}
