#pragma once

#include "TolvaUI/Chat/ChatRowActions.h"
#include "TolvaUI/Chat/ChatSegment.h"
#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ChatPriorityRow;
class ChatSymbol;

// The one-line summary of a finished group: an icon, "Thought" or the group's phrases, the
// failures, and a chevron turned down while the group is open. The capsule is the button.
class ChatStepsSummary final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    ChatStepsSummary(const std::vector<ChatItem>& items, bool isOpen, QWidget* parent = nullptr);

    // The texts of the row in order, the middle dots included.
    QStringList texts() const;
    bool hasTools() const { return hasTools_; }
    // The icon's symbol; none while the spinning arc shows.
    const std::optional<QString>& symbol() const { return symbol_; }
    ChatSymbol* chevron() const { return chevron_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ChatPriorityRow* row_;
    bool hasTools_ = false;
    std::optional<QString> symbol_;
    ChatSymbol* chevron_ = nullptr;
};

// A group of steps: the summary when collapsed or expanded, the step lines when active or
// expanded. Lines whose inputs did not change are kept when the group is shown again.
class ChatSteps final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::vector<ChatItem> items;
        QSet<QString> expanded;
        std::optional<QString> waitingID;
        ChatStepsPresentation presentation = ChatStepsPresentation::collapsed;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    // The actions' togglePresentation is called with the group's id.
    ChatSteps(QString groupID, ChatRowActions actions, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    ChatStepsSummary* summary() const { return summary_; }
    // The step lines' views, in order; none for items of other kinds.
    std::vector<QWidget*> stepViews() const;

private:
    struct Step {
        QString id;
        ChatItem item;
        bool isExpanded = false;
        bool isWaiting = false;
        QWidget* view = nullptr;
    };
    QWidget* makeStep(const Step& step);

    QString groupID_;
    ChatRowActions actions_;
    Inputs inputs_;
    bool built_ = false;
    ChatStepsSummary* summary_ = nullptr;
    QWidget* list_ = nullptr;
    std::vector<Step> steps_;
};
