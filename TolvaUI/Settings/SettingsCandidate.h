#pragma once

#include <QColor>
#include <QWidget>
#include <QString>

#include <optional>

class InterfaceStyle;
class QLabel;
struct ThemeColor;
namespace Platform {
class UserDefaults;
}

// Two designs of the settings forms: 1 the toolkit's grouped form, 2 (the default) our own.
namespace SettingsFormCandidate {
inline const QString key = QStringLiteral("TolvaSettingsFormCandidate");
inline constexpr int grouped = 1;
inline constexpr int custom = 2;
int read(const Platform::UserDefaults& defaults);
}  // namespace SettingsFormCandidate

// The colour settings switches take: the theme's accent when it stands out from white
// enough, grey when it does not, none for the standard look.
std::optional<QColor> settingsSwitchTint(const InterfaceStyle& style);
QColor settingsSwitchTint(const ThemeColor& accent);

// The small number in the settings window's corner. While it shows, Ctrl+Alt+1 and
// Ctrl+Alt+2 anywhere in the application choose the design.
class SettingsCandidateSwitch final : public QWidget {
    Q_OBJECT
public:
    SettingsCandidateSwitch(Platform::UserDefaults& defaults, QWidget* parent = nullptr);
    ~SettingsCandidateSwitch() override;

    QString text() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    Platform::UserDefaults& defaults_;
    QLabel* digits_;
    bool isMonitoring_ = false;
};
