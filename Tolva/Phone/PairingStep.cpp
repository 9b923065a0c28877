/*
 * Builds the pairing part of the phone pane: either an invitation with a button, or the running
 * pairing with its code, one line for each machine and its buttons. The widgets read the model
 * once, in their constructors, and don't follow its changes, so a later state needs a newly built
 * PairingStep. Clicks travel the other way, through callbacks that call pair or endPairing on the
 * model. Colours come from the agent status palette, so success and failure look as they do for
 * agents.
 */
#include "Tolva/Phone/PairingStep.h"

#include "Platform/Desktop/SymbolImage.h"
#include "Tolva/Phone/PhoneMetrics.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

const QString PairingStep::accountFooter =
    QStringLiteral("Not needed for an iPhone signed in with the same account as this computer.");

namespace {

// Renders at device pixels and then marks the image with the ratio, which keeps the symbol sharp
// at its logical size: side 16 at ratio 2 renders 32 by 32 pixels and still covers 16. The ratio
// is the parent's at this moment; a later move to another screen doesn't render it again.
QLabel* symbolLabel(const QString& symbol, int side, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    const qreal ratio = parent->devicePixelRatioF();
    QImage image = Platform::SymbolImage::render(symbol, QSize(side, side) * ratio, color);
    image.setDevicePixelRatio(ratio);
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(side, side);
    return label;
}

QLabel* colouredLabel(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Without this, QLabel guesses the format and could read markup in the text as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ControlPainting::designFont(label->font(), PhoneMetrics::calloutPointSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QPushButton* button(const QString& title, QWidget* parent) {
    auto* made = new QPushButton(title, parent);
    // Keeps the button from becoming a dialog's default button, which Return would press, merely
    // by having the focus.
    made->setAutoDefault(false);
    return made;
}

}  // namespace

PairingCodeImage::PairingCodeImage(QImage image, bool isPaired, const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), isPaired_(isPaired), style_(style) {
    // Safe to call this early because sizeHint uses constants only. The fixed size also ensures
    // that the code's square in paintEvent fits the card exactly.
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Pairing code"));
}

QSize PairingCodeImage::sizeHint() const {
    const int side = PhoneMetrics::qrSide + 2 * PhoneMetrics::qrPadding;
    return {side, side};
}

void PairingCodeImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), PhoneMetrics::qrRadius, PhoneMetrics::qrRadius);
    painter.fillPath(card, Qt::white);
    // Modules stay sharp: no smoothing when the code is scaled to its square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The card is already painted, so the opacity dims only the code and the white behind it stays
    // solid.
    painter.setOpacity(isPaired_ ? PhoneMetrics::pairedQrOpacity : 1.0);
    const QRect code(PhoneMetrics::qrPadding, PhoneMetrics::qrPadding, PhoneMetrics::qrSide, PhoneMetrics::qrSide);
    painter.drawImage(code, image_);
    if (!isPaired_) return;
    // Without the reset the check mark would be as faint as the used code.
    painter.setOpacity(1.0);
    const int mark = PhoneMetrics::pairedMark;
    const qreal ratio = devicePixelRatioF();
    QImage check = Platform::SymbolImage::render(QStringLiteral("checkmark.circle.fill"), QSize(mark, mark) * ratio,
                                                 AgentPresentation::color(AgentStatus::done, style_));
    check.setDevicePixelRatio(ratio);
    painter.drawImage(QPoint((width() - mark) / 2, (height() - mark) / 2), check);
}

// Requires a model with a pairing, which is dereferenced at once; PairingStep checks this before
// building one. Whether the code was used decides the explanation and the first button, so exactly
// one of copyButton and pairAnotherButton is null afterwards.
InlinePairing::InlinePairing(const PhonePaneModel& model, std::function<void()> pairAnother, std::function<void()> hide,
                             const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), hide_(button(QStringLiteral("Hide"), this)) {
    const PhonePaneModel::Pairing& pairing = *model.pairing();
    const bool isPaired = model.isPaired();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, PhoneMetrics::pairingVerticalPadding, 0, PhoneMetrics::pairingVerticalPadding);
    row->setSpacing(PhoneMetrics::pairingSpacing);
    row->addWidget(new PairingCodeImage(pairing.image, isPaired, style, this), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(PhoneMetrics::pairingTextSpacing);
    auto* explanation = new InkLabel(
        isPaired ? QStringLiteral("Paired. Each code pairs one iPhone, so this one can't be used again.")
                 : QStringLiteral("Scan with the iPhone camera or in Tolva. The code works once, for 10 minutes."),
        InkLevel::secondary, PhoneMetrics::bodyPointSize, QFont::Normal, this);
    column->addWidget(explanation);
    // The map's keys decide which machines get a line; the earlier devices themselves aren't
    // needed here, as newDevices works out the difference.
    for (const auto& [machine, before] : pairing.devicesBefore) {
        auto* line = new QHBoxLayout;
        line->setSpacing(PhoneMetrics::routeSpacing * 2);
        // Empty until a phone has paired with this machine, which shows as the dotted circle.
        // Machines are judged separately, so one line can have its check mark while another still
        // waits.
        const auto added = model.newDevices(machine);
        line->addWidget(added.empty() ? symbolLabel(QStringLiteral("circle.dotted"), PhoneMetrics::stepIcon,
                                                    AgentPresentation::secondaryColor(), this)
                                      : symbolLabel(QStringLiteral("checkmark.circle.fill"), PhoneMetrics::stepIcon,
                                                    AgentPresentation::color(AgentStatus::done, style), this));
        // A machine without a recorded name still gets its line, with an empty title.
        const auto name = pairing.names.find(machine);
        auto* title = new QLabel(name == pairing.names.end() ? QString() : name->second, this);
        title->setTextFormat(Qt::PlainText);
        line->addWidget(title);
        if (!added.empty()) {
            // Only the first new device is named, even if the machine reports several.
            auto* with = new InkLabel(QStringLiteral("Paired with ") + added.front().name, InkLevel::secondary,
                                      PhoneMetrics::bodyPointSize, QFont::Normal, this);
            // The device name is outside text, so it must not be read as markup.
            with->setTextFormat(Qt::PlainText);
            with->setWordWrap(false);
            line->addWidget(with);
        }
        line->addStretch();
        column->addLayout(line);
    }
    // Takes up the spare height, so the buttons sit at the bottom beside the code.
    column->addStretch();
    auto* buttons = new QHBoxLayout;
    if (isPaired) {
        pairAnother_ = button(QStringLiteral("Pair Another iPhone"), this);
        connect(pairAnother_, &QPushButton::clicked, this, [pairAnother = std::move(pairAnother)] { pairAnother(); });
        buttons->addWidget(pairAnother_);
    } else {
        copy_ = button(QStringLiteral("Copy Link"), this);
        copy_->setToolTip(QStringLiteral("For an iPhone or iPad without a camera: paste the link in Tolva"));
        // The link is copied into the handler now, so a click doesn't depend on the pairing still
        // being in the model.
        connect(copy_, &QPushButton::clicked, this, [link = pairing.url.toString()] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(link);
        });
        buttons->addWidget(copy_);
    }
    connect(hide_, &QPushButton::clicked, this, [hide = std::move(hide)] { hide(); });
    buttons->addWidget(hide_);
    buttons->addStretch();
    column->addLayout(buttons);
    row->addLayout(column, 1);
}

// Shows one of two layouts, and the accessor for the other returns null: showButton during a
// pairing, pairing() without one. The model must outlive this widget, because the handlers keep a
// reference to it.
PairingStep::PairingStep(PhonePaneModel& model, const InterfaceStyle& style, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(PhoneMetrics::lineSpacing);
    if (!model.pairing()) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(PhoneMetrics::lineSpacing);
        texts->addWidget(new InkLabel(QStringLiteral("Scan a code with your iPhone to pair it with these machines."),
                                      InkLevel::secondary, PhoneMetrics::bodyPointSize, QFont::Normal, this));
        if (const auto hint = model.pairingHint())
            texts->addWidget(colouredLabel(*hint, AgentPresentation::color(AgentStatus::needsInput, style), this));
        row->addLayout(texts, 1);
        show_ = button(QStringLiteral("Show Pairing Code"), this);
        // Decided once at construction; a machine that becomes ready later doesn't enable this
        // button.
        show_->setEnabled(model.anyMachineReady());
        // With the model as context object, Qt drops the connection when the model is destroyed,
        // so the captured reference isn't used after that.
        connect(show_, &QPushButton::clicked, &model, [&model] { model.pair(); });
        row->addWidget(show_, 0, Qt::AlignVCenter);
        column->addLayout(row);
    } else {
        // Pairing another phone takes the same call as showing the first code.
        pairing_ = new InlinePairing(model, [&model] { model.pair(); }, [&model] { model.endPairing(); }, style, this);
        column->addWidget(pairing_);
    }
    // Stands below either layout, so a failure is visible with or without a code on show.
    if (const auto& message = model.message())
        column->addWidget(colouredLabel(*message, AgentPresentation::color(AgentStatus::failed, style), this));
}
