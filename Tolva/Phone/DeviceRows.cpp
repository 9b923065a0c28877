#include "Tolva/Phone/DeviceRows.h"

#include "Platform/Desktop/SymbolImage.h"
#include "Tolva/Phone/MobileSettings.h"
#include "Tolva/Phone/PhoneMetrics.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/AlertPresenter.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Settings/SettingsForm.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

const QString PhoneOptions::footer =
    QStringLiteral("Keeping the iPhone's size spares interactive tools a redraw. The terminal switches back once you "
                   "use it on the computer.");

namespace {

QLabel* deviceSymbol(const QString& symbol, QWidget* parent) {
    auto* label = new QLabel(parent);
    const int side = PhoneMetrics::deviceSymbolWidth;
    const qreal ratio = parent->devicePixelRatioF();
    QImage image =
        Platform::SymbolImage::render(symbol, QSize(side, side) * ratio, AgentPresentation::secondaryColor());
    image.setDevicePixelRatio(ratio);
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedWidth(side);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Abbreviated month, day, hour and minute, with the locale's AM/PM marker where it uses one.
QString pairedDate(const QDateTime& when) {
    const QLocale locale;
    const bool twelveHours =
        locale.timeFormat(QLocale::ShortFormat).contains(QStringLiteral("ap"), Qt::CaseInsensitive);
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d")) + QStringLiteral(", ") +
           locale.toString(local.time(), twelveHours ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm"));
}

QPushButton* button(const QString& title, QWidget* parent) {
    auto* made = new QPushButton(title, parent);
    made->setAutoDefault(false);
    return made;
}

}  // namespace

PhoneLine::Row PhoneLine::pairedPhone(const PhonePaneModel::Phone& phone, PhonePaneModel& model) {
    const auto names = model.machineNames();
    QStringList machines;
    QStringList devices;
    for (const PhonePaneModel::Phone::Entry& entry : phone.entries) {
        if (const auto name = names.find(entry.machine); name != names.end()) machines << name->second;
        devices << entry.device.id;
    }
    const QString list = machines.join(QStringLiteral(", "));
    const QString name = phone.name();
    return {name,
            QStringLiteral("iphone"),
            list + QStringLiteral(" · Paired ") + pairedDate(phone.pairedAt()),
            model.route(devices),
            QStringLiteral("\u201c%1\u201d can't connect to %2 until you pair it again.").arg(name, list),
            [model = QPointer(&model), phone] {
                if (model) model->removePhone(phone);
            }};
}

PhoneLine::Row PhoneLine::accountDevice(const PhoneAccount::Device& device, const QString& symbol,
                                        PhonePaneModel& model) {
    return {device.name,
            symbol,
            QStringLiteral("Signed in"),
            model.route({device.id}),
            QStringLiteral("\u201c%1\u201d is removed from your account and can't connect until it signs in again.")
                .arg(device.name),
            [model = QPointer(&model), id = device.id] {
                if (model) model->removeAccountDevice(id);
            }};
}

QString PhoneLine::routeText(PhonePaneModel::Route route) {
    switch (route) {
    case PhonePaneModel::Route::tailscale: return QStringLiteral("via Tailscale");
    case PhonePaneModel::Route::local: return QStringLiteral("via the local network");
    case PhonePaneModel::Route::relay: return QStringLiteral("via the relay");
    case PhonePaneModel::Route::unknown: return {};
    }
    return {};
}

PhoneLine::PhoneLine(Row row, const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), removeButton_(button(QStringLiteral("Remove"), this)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(PhoneMetrics::deviceSpacing);
    line->addWidget(deviceSymbol(row_.symbol, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(PhoneMetrics::deviceTextSpacing);
    auto* name = new QLabel(row_.name, this);
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    auto* detail = new InkLabel(row_.detail, InkLevel::secondary, PhoneMetrics::captionPointSize, QFont::Normal, this);
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(false);
    texts->addWidget(detail);
    line->addLayout(texts);
    if (row_.route) {
        auto* route = new QHBoxLayout;
        route->setSpacing(PhoneMetrics::routeSpacing);
        auto* connected = new QLabel(QStringLiteral("Connected"), this);
        connected->setFont(ControlPainting::designFont(connected->font(), PhoneMetrics::captionPointSize));
        QPalette palette = connected->palette();
        palette.setColor(QPalette::WindowText, AgentPresentation::color(AgentStatus::done, style));
        connected->setPalette(palette);
        route->addWidget(connected);
        if (const QString via = routeText(*row_.route); !via.isEmpty()) {
            auto* label = new InkLabel(via, InkLevel::secondary, PhoneMetrics::captionPointSize, QFont::Normal, this);
            label->setWordWrap(false);
            route->addWidget(label);
        }
        line->addLayout(route);
    }
    line->addStretch();
    line->addWidget(removeButton_);
    connect(removeButton_, &QPushButton::clicked, this, &PhoneLine::confirm);
}

QString PhoneLine::confirmationTitle() const { return QStringLiteral("Remove \u201c%1\u201d?").arg(row_.name); }

void PhoneLine::confirm() {
    const Alert alert{confirmationTitle(),
                      row_.removal,
                      {{QStringLiteral("Remove"), AlertButton::Role::destructive},
                       {QStringLiteral("Cancel"), AlertButton::Role::cancel}}};
    AlertPresenter::current().present(window(), alert, [remove = row_.remove](const AlertAnswer& answer) {
        if (answer.button == 0) remove();
    });
}

PendingDeviceLine::PendingDeviceLine(const PendingDevice& device, std::function<void(const QString&)> pick,
                                     std::function<void()> deny, QWidget* parent)
    : QWidget(parent), deny_(button(QStringLiteral("Deny"), this)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(PhoneMetrics::deviceSpacing);
    line->addWidget(
        deviceSymbol(device.platform == QStringLiteral("web") ? QStringLiteral("globe") : QStringLiteral("iphone"),
                     this),
        0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(PhoneMetrics::pendingTextSpacing);
    auto* names = new QVBoxLayout;
    names->setSpacing(PhoneMetrics::pendingNameSpacing);
    auto* name = new QLabel(device.name, this);
    name->setTextFormat(Qt::PlainText);
    names->addWidget(name);
    names->addWidget(new InkLabel(QStringLiteral("Pick the code it shows"), InkLevel::secondary,
                                  PhoneMetrics::calloutPointSize, QFont::Normal, this));
    column->addLayout(names);
    auto* codes = new QHBoxLayout;
    codes->setSpacing(PhoneMetrics::codeSpacing);
    for (const QString& code : device.codeChoices()) {
        QPushButton* choice = button(code, this);
        // Digits of equal width.
        choice->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        connect(choice, &QPushButton::clicked, this, [pick, code] { pick(code); });
        codes->addWidget(choice);
        codes_ << choice;
    }
    codes->addStretch();
    column->addLayout(codes);
    line->addLayout(column);
    line->addStretch();
    line->addWidget(deny_, 0, Qt::AlignTop);
    connect(deny_, &QPushButton::clicked, this, [deny = std::move(deny)] { deny(); });
}

PhoneOptions::PhoneOptions(MobileSettings& mobile, SettingsFormSection& section)
    : QObject(&section), name_(new QLineEdit), size_(nullptr) {
    name_->setText(mobile.name());
    name_->setPlaceholderText(mobile.fallbackName());
    name_->setAlignment(Qt::AlignRight);
    name_->setFixedWidth(PhoneMetrics::nameFieldWidth);
    name_->setAccessibleName(QStringLiteral("Name on iPhone"));
    connect(name_, &QLineEdit::textEdited, &mobile, [&mobile](const QString& text) { mobile.setName(text); });
    section.addLabeledContent(QStringLiteral("Name on iPhone"), name_);
    size_ = section.addPicker(QStringLiteral("After Leaving the iPhone App"));
    size_->addItem(QStringLiteral("Switch Back to the Computer's Size"), false);
    size_->addItem(QStringLiteral("Keep the iPhone's Size"), true);
    size_->select(mobile.keepsPhoneSize());
    connect(size_, &QComboBox::activated, &mobile,
            [&mobile, picker = size_](int index) { mobile.setKeepsPhoneSize(picker->itemData(index).toBool()); });
}
