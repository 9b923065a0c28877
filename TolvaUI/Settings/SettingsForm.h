#pragma once

#include <QComboBox>
#include <QList>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

class InterfaceStyle;
class QLabel;
class QVBoxLayout;
class SettingsSwitch;
namespace Platform {
class UserDefaults;
}

// A title with descriptions under it, taking the width a row's control leaves.
class SettingsRowLabel final : public QWidget {
    Q_OBJECT
public:
    SettingsRowLabel(const QString& title, const QStringList& descriptions, QWidget* parent = nullptr);
};

// A settings row: the label, then the control at its own size.
class SettingsRow final : public QWidget {
    Q_OBJECT
public:
    SettingsRow(QWidget* label, QWidget* control, QWidget* parent = nullptr);
};

// A menu picker of a row, drawn without a border; items carry their values as data.
class SettingsPicker final : public QComboBox {
    Q_OBJECT
public:
    explicit SettingsPicker(QWidget* parent = nullptr);
    void select(const QVariant& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A section of a settings form: an optional header, rows between hairlines, an optional footer.
class SettingsFormSection final : public QWidget {
    Q_OBJECT
public:
    SettingsFormSection(const QString& header, const QString& footer, const InterfaceStyle& style,
                        QWidget* parent = nullptr);

    // Any widget as one row.
    void addRow(QWidget* row);
    // A title and descriptions beside a switch tinted with the settings tint.
    SettingsSwitch* addToggle(const QString& title, bool isOn, const QStringList& descriptions = {});
    // A title and descriptions beside a value or control, in the row's text size.
    void addLabeledContent(const QString& title, QWidget* content, const QStringList& descriptions = {});
    QLabel* addLabeledValue(const QString& title, const QString& value, const QStringList& descriptions = {});
    SettingsPicker* addPicker(const QString& title, const QStringList& descriptions = {});

    // A widget after the header's title (a badge), and widgets below the footer.
    void setHeaderAccessory(QWidget* accessory);
    void addFooterWidget(QWidget* footer);

    QList<QWidget*> rows() const;
    // How many hairlines the section draws now.
    int hairlineCount() const;

    // 1 the grouped design, anything else the custom one.
    void setCandidate(int candidate);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    bool isGrouped() const;
    const InterfaceStyle& style_;
    int candidate_;
    QString headerText_;
    QLabel* header_ = nullptr;
    QLabel* footer_ = nullptr;
    QWidget* card_;
    QVBoxLayout* cardLayout_;
    QList<QWidget*> rowFrames_;
    QList<QWidget*> hairlines_;
};

// The form of a settings pane. Its design follows the stored candidate and switches at
// once when it changes: the custom one is a column at most 680 wide at the leading side.
class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    SettingsForm(Platform::UserDefaults& defaults, const InterfaceStyle& style, QWidget* parent = nullptr);

    SettingsFormSection* addSection(const QString& header = {}, const QString& footer = {});
    // A section another module builds, or any widget, in the column after the others.
    void addContent(QWidget* content);
    int candidate() const { return candidate_; }
    QWidget* column() const { return column_; }

private:
    void applyCandidate();
    Platform::UserDefaults& defaults_;
    const InterfaceStyle& style_;
    int candidate_;
    QWidget* column_;
    QVBoxLayout* sections_;
};
