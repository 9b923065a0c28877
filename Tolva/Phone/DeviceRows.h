#pragma once

#include "Tolva/Phone/PhonePaneModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class InterfaceStyle;
class MobileSettings;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsFormSection;
class SettingsPicker;

// A paired phone or a device of the account: its name, where it is connected from, and a
// removal that asks first.
class PhoneLine final : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString name;
        QString symbol;  // "iphone" or "globe"
        QString detail;
        std::optional<PhonePaneModel::Route> route;
        QString removal;  // what removing does, said in the confirmation
        std::function<void()> remove;
    };

    // A phone paired with some of the machines.
    static Row pairedPhone(const PhonePaneModel::Phone& phone, PhonePaneModel& model);
    // A device of the account, "iphone" under iPhones, "globe" under Browsers.
    static Row accountDevice(const PhoneAccount::Device& device, const QString& symbol, PhonePaneModel& model);
    static QString routeText(PhonePaneModel::Route route);

    PhoneLine(Row row, const InterfaceStyle& style, QWidget* parent = nullptr);
    const Row& row() const { return row_; }
    QPushButton* removeButton() const { return removeButton_; }
    // The confirmation's title.
    QString confirmationTitle() const;

private:
    void confirm();

    Row row_;
    QPushButton* removeButton_;
};

// A device waiting for approval: the code buttons and "Deny".
class PendingDeviceLine final : public QWidget {
    Q_OBJECT
public:
    PendingDeviceLine(const PendingDevice& device, std::function<void(const QString&)> pick, std::function<void()> deny,
                      QWidget* parent = nullptr);
    const QList<QPushButton*>& codeButtons() const { return codes_; }
    QPushButton* denyButton() const { return deny_; }

private:
    QList<QPushButton*> codes_;
    QPushButton* deny_;
};

// The name shown on the phone and what a terminal does when the phone app is left.
class PhoneOptions final : public QObject {
    Q_OBJECT
public:
    static const QString footer;

    PhoneOptions(MobileSettings& mobile, SettingsFormSection& section);
    QLineEdit* nameField() const { return name_; }
    SettingsPicker* sizePicker() const { return size_; }

private:
    QLineEdit* name_;
    SettingsPicker* size_;
};
