#pragma once

#include "TolvaUI/Controls/AlertPresenter.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

inline QStringList buttonTitles(const Alert& alert) {
    QStringList titles;
    for (const AlertButton& button : alert.buttons) titles << button.title;
    return titles;
}

// Alerts answered by the test in place of a person, for as long as it lives: every alert
// shown is kept in `shown`; the answers in `prepared` go, in order, to the next alerts
// at once, then `otherwise` when set; any other alert waits in `pending` for answer(), or
// leaves it for `withdrawn`.
class ScriptedAlerts final : public AlertPresenter {
public:
    struct Waiting {
        Alert alert;
        std::function<void(const AlertAnswer&)> done;
    };

    ScriptedAlerts() { AlertPresenter::setCurrent(this); }
    ~ScriptedAlerts() override { AlertPresenter::setCurrent(nullptr); }

    void present(QWidget*, const Alert& alert, std::function<void(const AlertAnswer&)> done) override {
        shown.push_back(alert);
        if (!prepared.isEmpty())
            done(prepared.takeFirst());
        else if (otherwise)
            done(*otherwise);
        else
            pending.push_back({alert, std::move(done)});
    }
    void withdraw(QWidget&, const Alert& alert) override {
        withdrawn.push_back(alert);
        std::erase_if(pending, [&](const Waiting& waiting) { return waiting.alert == alert; });
    }
    // Answers the oldest alert still up with its button of that index.
    void answer(qsizetype button, QString fieldText = {}) {
        ASSERT_FALSE(pending.empty()) << "no alert is up";
        Waiting waiting = std::move(pending.front());
        pending.erase(pending.begin());
        waiting.done(AlertAnswer{button, false, std::move(fieldText)});
    }
    // Answers the oldest alert still up with its button of that title.
    void answer(const QString& title, QString fieldText = {}) {
        ASSERT_FALSE(pending.empty()) << "no alert is up for " << title.toStdString();
        const qsizetype button = buttonTitles(pending.front().alert).indexOf(title);
        ASSERT_GE(button, 0) << "no button " << title.toStdString();
        answer(button, std::move(fieldText));
    }
    // The oldest alert still up.
    const Alert* up() const { return pending.empty() ? nullptr : &pending.front().alert; }

    QList<AlertAnswer> prepared;
    std::optional<AlertAnswer> otherwise;
    std::vector<Alert> shown;
    std::vector<Alert> withdrawn;
    std::vector<Waiting> pending;
};
