#pragma once

#include "Remote/LinkedMacs.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class ConnectionDot;
class InterfaceStyle;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SettingsFormSection;

// One linked Mac in settings: its state's dot, name, hosts and status line, "Try Again"
// while it is not connected and not unpaired, and "Remove…".
class LinkedMacRow final : public QWidget {
    Q_OBJECT
public:
    LinkedMacRow(LinkedMacs& linked, LinkedMac mac, const InterfaceStyle& style, std::function<void()> remove,
                 QWidget* parent = nullptr);

    const LinkedMac& mac() const { return mac_; }
    ConnectionDot* dot() const { return dot_; }
    QLabel* status() const { return status_; }
    QPushButton* tryAgainButton() const { return tryAgain_; }
    QPushButton* removeButton() const { return remove_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    LinkedMacs& linked_;
    const LinkedMac mac_;
    const InterfaceStyle& style_;
    ConnectionDot* dot_;
    QLabel* status_;
    QPushButton* tryAgain_;
    QPushButton* remove_;
};

// Pairs this Mac from a link copied on the other one.
class LinkMacSheet final : public QDialog {
    Q_OBJECT
public:
    LinkMacSheet(LinkedMacs& linked, const InterfaceStyle& style, QWidget* parent = nullptr);

    // Behind "Connect" and Return in the field.
    void connectLink();
    // Puts the pasteboard's text, trimmed, into the field.
    void paste();

    static QString successText(const QString& name);

    QLineEdit* field() const { return field_; }
    QPushButton* connectButton() const { return connect_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* invalidText() const { return invalid_; }
    bool isWorking() const { return isWorking_; }
    const std::optional<std::vector<LinkedMacs::PairingResult>>& results() const { return results_; }
    // The lines shown for the results, in order.
    const QList<QLabel*>& resultLines() const { return resultLines_; }

private:
    void refresh();
    void showResults();

    LinkedMacs& linked_;
    const InterfaceStyle& style_;
    QLineEdit* field_;
    QLabel* invalid_;
    QWidget* resultsBox_;
    QVBoxLayout* resultsLayout_;
    QList<QWidget*> resultRows_;
    QList<QLabel*> resultLines_;
    QProgressBar* progress_;
    QPushButton* close_;
    QPushButton* connect_;
    bool isWorking_ = false;
    bool isInvalid_ = false;
    std::optional<std::vector<LinkedMacs::PairingResult>> results_;
};

// The section of linked Macs above the ssh machines in settings.
class LinkedMacsSection final : public QWidget {
    Q_OBJECT
public:
    LinkedMacsSection(LinkedMacs& linked, const InterfaceStyle& style, QWidget* parent = nullptr);

    static QString removalTitle(const LinkedMac& mac);
    static QString removalMessage();

    QList<LinkedMacRow*> rows() const { return rows_; }
    QLabel* emptyText() const { return emptyText_; }
    QPushButton* connectButton() const { return connect_; }
    // The sheet while it is open.
    LinkMacSheet* sheet() const { return sheet_; }

    void openSheet();
    void confirmRemoval(const LinkedMac& mac);

private:
    void rebuild();

    LinkedMacs& linked_;
    const InterfaceStyle& style_;
    QVBoxLayout* layout_;
    SettingsFormSection* section_ = nullptr;
    QList<LinkedMacRow*> rows_;
    QLabel* emptyText_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPointer<LinkMacSheet> sheet_;
};
