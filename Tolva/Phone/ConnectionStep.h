#pragma once

#include "Tolva/Phone/NetworkSelection.h"
#include "TolvaCore/Link/MachineNetworkStatus.h"

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class InterfaceStyle;
class QMenu;

// Views of the step in which the user picks how a phone reaches each machine. They keep no
// state: every choice hands the complete new network list to `select`.
using SelectNetworks = std::function<void(const QStringList&)>;

// A step's heading: its numbered circle in the accent colour and its title.
class StepTitle final : public QWidget {
    Q_OBJECT
public:
    StepTitle(int number, const QString& title, QWidget* parent = nullptr);
};

// The dot of a machine: green when a phone can reach it, orange when something is wrong,
// grey when off or unknown.
class StateDot final : public QWidget {
    Q_OBJECT
public:
    StateDot(std::optional<MachineNetworkStatus::Reachability> reachability, const InterfaceStyle& style,
             QWidget* parent = nullptr);
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<MachineNetworkStatus::Reachability> reachability_;
    const InterfaceStyle& style_;
};

// What the note under a machine says, and how.
struct MachineNoteText {
    enum class Tone { secondary, attention };
    QString text;
    Tone tone = Tone::secondary;
    bool isSelectable = false;
    std::vector<NetworkSelection::Suggestion> suggestions;

    static MachineNoteText of(const std::optional<MachineNetworkStatus>& status);
};

// The note with its "Also Use" buttons.
class MachineNote final : public QWidget {
    Q_OBJECT
public:
    MachineNote(const std::optional<MachineNetworkStatus>& status, SelectNetworks select, const InterfaceStyle& style,
                QWidget* parent = nullptr);
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};

// A pull-down labelled with the summary, one checkable item per network.
class NetworkMenu final : public QToolButton {
    Q_OBJECT
public:
    NetworkMenu(NetworkSelection selection, SelectNetworks select, QWidget* parent = nullptr);
    QMenu* networks() const { return menu_; }

private:
    QMenu* menu_;
};

// One machine: dot, name, network menu, and the note under them.
class MachineLine final : public QWidget {
    Q_OBJECT
public:
    MachineLine(const QString& name, const std::optional<MachineNetworkStatus>& status, SelectNetworks select,
                const InterfaceStyle& style, QWidget* parent = nullptr);
    StateDot* dot() const { return dot_; }
    NetworkMenu* menu() const { return menu_; }
    MachineNote* note() const { return note_; }

private:
    StateDot* dot_;
    NetworkMenu* menu_ = nullptr;
    MachineNote* note_;
};

// Text with "**bold**" at its start, as the step footers write it.
QString footerMarkup(const QString& text);
extern const QString directFooter;
