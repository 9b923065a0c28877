#include "Tolva/Phone/ConnectionStep.h"

#include "Platform/Desktop/SymbolImage.h"
#include "Tolva/Phone/PhoneMetrics.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

const QString directFooter = QStringLiteral(
    "**Direct**, no account needed: your iPhone connects over the networks checked above, on the same Wi\u2011Fi, "
    "or from anywhere when both have Tailscale on.");

QString footerMarkup(const QString& text) {
    const qsizetype end = text.startsWith(QStringLiteral("**")) ? text.indexOf(QStringLiteral("**"), 2) : -1;
    if (end < 0) return text.toHtmlEscaped();
    return QStringLiteral("<b>%1</b>%2").arg(text.mid(2, end - 2).toHtmlEscaped(), text.mid(end + 2).toHtmlEscaped());
}

namespace {

using Reachability = MachineNetworkStatus::Reachability;

void colour(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

}  // namespace

StepTitle::StepTitle(int number, const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(PhoneMetrics::lineSpacing * 2);
    auto* icon = new QLabel(this);
    const int side = PhoneMetrics::stepIcon;
    const qreal ratio = devicePixelRatioF();
    QImage image = Platform::SymbolImage::render(QStringLiteral("%1.circle.fill").arg(number),
                                                 QSize(side, side) * ratio, InterfaceStyle::shared().accentColor());
    image.setDevicePixelRatio(ratio);
    icon->setPixmap(QPixmap::fromImage(image));
    icon->setFixedSize(side, side);
    row->addWidget(icon);
    auto* text = new QLabel(title, this);
    text->setTextFormat(Qt::PlainText);
    text->setFont(ControlPainting::designFont(text->font(), PhoneMetrics::bodyPointSize, QFont::DemiBold));
    row->addWidget(text);
    row->addStretch();
}

StateDot::StateDot(std::optional<Reachability> reachability, const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), reachability_(std::move(reachability)), style_(style) {
    setFixedSize(sizeHint());
}

QSize StateDot::sizeHint() const { return {PhoneMetrics::stateDot, PhoneMetrics::stateDot}; }

QColor StateDot::color() const {
    if (reachability_) {
        if (std::holds_alternative<MachineNetworkStatus::Ready>(*reachability_))
            return AgentPresentation::color(AgentStatus::done, style_);
        if (!std::holds_alternative<MachineNetworkStatus::Off>(*reachability_))
            return AgentPresentation::color(AgentStatus::needsInput, style_);
    }
    QColor grey = AgentPresentation::secondaryColor();
    grey.setAlphaF(PhoneMetrics::unknownDotOpacity);
    return grey;
}

void StateDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    painter.drawEllipse(rect());
}

MachineNoteText MachineNoteText::of(const std::optional<MachineNetworkStatus>& status) {
    if (!status) return {QStringLiteral("Can't read this machine's connection settings."), Tone::secondary, false, {}};
    const auto reachability = status->reachability();
    if (std::holds_alternative<MachineNetworkStatus::Off>(reachability))
        return {QStringLiteral("Not connecting directly. Check a network so your iPhone can reach this machine."),
                Tone::secondary,
                false,
                {}};
    if (const auto* failed = std::get_if<MachineNetworkStatus::CantListen>(&reachability))
        return {QStringLiteral("Can't listen for iPhone: ") + failed->error, Tone::attention, false, {}};
    if (const auto* ready = std::get_if<MachineNetworkStatus::Ready>(&reachability)) {
        const QString ending = !ready->tailscale ? QStringLiteral(" on the same network.")
                               : ready->local    ? QStringLiteral(" with Tailscale on, or on the same network.")
                                                 : QStringLiteral(" with Tailscale on.");
        return {QStringLiteral("iPhone connects at ") + status->addresses.join(QStringLiteral(", ")) + ending,
                Tone::secondary,
                true,
                {}};
    }
    const auto& missing = std::get<MachineNetworkStatus::Disconnected>(reachability).networks;
    const QString text = missing.isEmpty()
                             ? QStringLiteral("This machine isn't on any network.")
                             : QStringLiteral("Not connected: ") + NetworkSelection::displayNames(missing) +
                                   QStringLiteral(". iPhone can't reach this machine.");
    return {text, Tone::attention, false, NetworkSelection(*status).suggestions()};
}

MachineNote::MachineNote(const std::optional<MachineNetworkStatus>& status, SelectNetworks select,
                         const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent) {
    const MachineNoteText note = MachineNoteText::of(status);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(PhoneMetrics::lineSpacing);
    if (note.tone == MachineNoteText::Tone::secondary) {
        label_ = new InkLabel(note.text, InkLevel::secondary, PhoneMetrics::calloutPointSize, QFont::Normal, this);
    } else {
        label_ = new QLabel(note.text, this);
        label_->setFont(ControlPainting::designFont(label_->font(), PhoneMetrics::calloutPointSize));
        label_->setWordWrap(true);
        colour(*label_, AgentPresentation::color(AgentStatus::needsInput, style));
    }
    label_->setTextFormat(Qt::PlainText);
    if (note.isSelectable) label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(label_);
    for (const NetworkSelection::Suggestion& suggestion : note.suggestions) {
        auto* button = new QPushButton(QStringLiteral("Also Use ") + suggestion.label, this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setObjectName(suggestion.network);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, style.accentColor());
        button->setPalette(palette);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        const QStringList entries = NetworkSelection(*status).adding(suggestion);
        connect(button, &QPushButton::clicked, this, [select, entries] { select(entries); });
        column->addWidget(button, 0, Qt::AlignLeft);
    }
}

NetworkMenu::NetworkMenu(NetworkSelection selection, SelectNetworks select, QWidget* parent)
    : QToolButton(parent), menu_(new QMenu(this)) {
    setText(selection.summary());
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    menu_->addSection(QStringLiteral("Direct Connection Networks"));
    for (const NetworkSelection::Item& item : selection.items()) {
        QAction* action = menu_->addAction(item.label);
        action->setCheckable(true);
        action->setChecked(item.isChecked);
        const QStringList entries = selection.toggling(item);
        connect(action, &QAction::triggered, this, [select, entries] { select(entries); });
    }
    setMenu(menu_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

MachineLine::MachineLine(const QString& name, const std::optional<MachineNetworkStatus>& status, SelectNetworks select,
                         const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), dot_(new StateDot(status ? std::optional(status->reachability()) : std::nullopt, style, this)),
      note_(new MachineNote(status, select, style, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, PhoneMetrics::lineVerticalPadding, 0, PhoneMetrics::lineVerticalPadding);
    column->setSpacing(PhoneMetrics::lineSpacing);
    auto* row = new QHBoxLayout;
    row->setSpacing(PhoneMetrics::lineRowSpacing);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    auto* label = new QLabel(name, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ControlPainting::designFont(label->font(), PhoneMetrics::bodyPointSize));
    row->addWidget(label);
    row->addStretch();
    if (status) {
        menu_ = new NetworkMenu(NetworkSelection(*status), select, this);
        row->addWidget(menu_);
    }
    column->addLayout(row);
    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(PhoneMetrics::noteIndent, 0, 0, 0);
    indented->addWidget(note_);
    column->addLayout(indented);
}
