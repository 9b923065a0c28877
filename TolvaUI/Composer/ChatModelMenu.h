#pragma once

#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Chat/ChatModelState.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ComposerChip;
class ChatLineText;
class QLabel;
class QMenu;

// One model of the Claude chat's model picker.
struct ChatModelChoice {
    QString alias;   // what selects the model in the agent
    QString family;  // lower case; empty for the agent's default
    bool longContext = false;

    friend bool operator==(const ChatModelChoice&, const ChatModelChoice&) = default;

    static const std::vector<ChatModelChoice>& all();
    QString title() const;
    // The alias of the choice the model's display name belongs to; empty when none does.
    static QString aliasForModel(const QString& model);
};

// The composer chip showing the chat's model and effort. With both choose actions it is a
// menu of models and efforts; with only the panel action a button that opens the agent's
// own model menu; otherwise a plain label.
class ChatModelMenu final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const ChatModelChoice&)> chooseModel;
        std::function<void(const QString&)> chooseEffort;
        std::function<void()> openPanel;
    };
    enum class Form { menu, button, label };

    ChatModelMenu(AgentKind agent, ChatModelState state, Actions actions, QWidget* parent = nullptr);

    void setState(ChatModelState state);

    // The levels offered: Claude's for the model, none for other agents.
    static QStringList efforts(AgentKind agent, const QString& model);
    // The level shown: for Claude the recorded one or the nearest lower one offered.
    static std::optional<QString> effort(AgentKind agent, const ChatModelState& state);
    static QString effortTitle(const QString& word);

    Form form() const { return form_; }
    // Null in the label form.
    ComposerChip* chip() const { return chip_; }
    // Null unless in the menu form.
    QMenu* menu() const { return menu_; }
    QString shownName() const;
    const ChatLineText& nameText() const { return *name_; }
    // Empty when no effort shows.
    QString shownEffort() const;

private:
    void fillMenu();
    AgentKind agent_;
    ChatModelState state_;
    Actions actions_;
    Form form_;
    ComposerChip* chip_ = nullptr;
    QMenu* menu_ = nullptr;
    ChatLineText* name_;
    QLabel* effort_;
};
