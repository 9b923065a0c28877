#pragma once

#include "Agents/Setup/AgentSetup.h"

#include <QWidget>

class InterfaceStyle;
class QLabel;
class QMessageBox;
class SettingsFormSection;
class SettingsSwitch;

// One agent in the settings: its mark and name, whether we are connected to it, its switch,
// and a note when something keeps the connection from working.
class IntegrationRow final : public QWidget {
    Q_OBJECT
public:
    IntegrationRow(const AgentSetup::Integration& integration, AgentSetup& setup, const InterfaceStyle& style,
                   QWidget* parent = nullptr);

    const AgentSetup::Integration& integration() const { return integration_; }
    QString statusText() const;
    // None when the row shows no note.
    std::optional<QString> noteText() const;
    SettingsSwitch* toggle() const { return switch_; }
    // Reveals the agent's file in the file manager.
    void showInFinder() const;

    static QString status(const AgentSetup::Integration& integration);
    static std::optional<QString> note(const AgentSetup::Integration& integration);

private:
    AgentSetup::Integration integration_;
    SettingsSwitch* switch_;
};

// The "Agent Status" section of the settings: one row per agent, refreshed each time it
// appears, and an alert when turning an agent off could not change its file.
class AgentsSettingsSection final : public QWidget {
    Q_OBJECT
public:
    AgentsSettingsSection(AgentSetup& setup, const InterfaceStyle& style, QWidget* parent = nullptr);

    QList<IntegrationRow*> rows() const;
    // The alert while one is shown.
    QMessageBox* alert() const { return alert_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    void showError();

    AgentSetup& setup_;
    const InterfaceStyle& style_;
    SettingsFormSection* section_ = nullptr;
    QMessageBox* alert_ = nullptr;
};
