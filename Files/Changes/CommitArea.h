#pragma once

#include "Files/Changes/ChangesEnvironment.h"
#include "Files/SourceControl/GitOperation.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Project.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class CommitMessageField;
class FailureCard;
class FailureDetails;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class LoginShellEnvironment;
class PanelButton;
class QLabel;
class QMenu;
class QuietCheckbox;
class QuietIconButton;
class QVBoxLayout;

// The foot of a project's changes: Amend, the last success notice, the commit options, the
// message, Commit and Commit and Push…, and the card of the last failed operation. Everything
// it shows lives in the source control model, keyed by the project; the two options are user
// defaults shared by every area.
class CommitArea final : public QWidget {
    Q_OBJECT
public:
    static inline const QString runsHooksKey = QStringLiteral("gitCommitRunsHooks");
    static inline const QString signOffKey = QStringLiteral("gitCommitSignOff");

    // A local project's commit runs its hooks in the login shell's environment, which the area
    // asks for early.
    explicit CommitArea(const ChangesEnvironment& environment, QWidget* parent = nullptr);
    CommitArea(const ChangesEnvironment& environment, LoginShellEnvironment& loginShell, QWidget* parent = nullptr);

    void show(const Project& project, const std::vector<LocalChange>& local);

    // Why a commit can't be made now; none when it can.
    std::optional<QString> blocker() const;
    // The checked files with the options; a push follows a successful commit when asked.
    void commit(bool push);

    CommitMessageField& messageField() const { return *message_; }
    PanelButton& commitButton() const { return *commitButton_; }
    PanelButton& pushButton() const { return *pushButton_; }
    QuietCheckbox& amendBox() const { return *amend_; }
    QMenu& optionsMenu() const { return *options_; }
    QuietIconButton& optionsButton() const { return *optionsButton_; }
    QWidget& notice() const { return *notice_; }
    QLabel& noticeText() const { return *noticeText_; }
    double noticeOpacity() const;
    // Steps the notice's fade in or out to its end.
    void finishNoticeFade();
    FailureCard* failureCard() const { return failure_; }
    // The open details sheet.
    FailureDetails* details() const;

protected:
    bool event(QEvent* event) override;

private:
    // The notice's symbol in the surrounding ink.
    void shade();
    void refresh();
    void refreshFailure();
    // Fades the notice in with its text, or out when there is none.
    void showNotice(const std::optional<QString>& text);
    void showOptions();
    void showDetails();
    void writeMessage(const QString& text);

    const ChangesEnvironment& environment_;
    LoginShellEnvironment& loginShell_;
    std::optional<Project> project_;
    std::vector<LocalChange> local_;
    QuietCheckbox* amend_;
    QWidget* notice_;
    QLabel* noticeIcon_;
    QLabel* noticeText_;
    QGraphicsOpacityEffect* noticeOpacity_;
    QVariantAnimation* noticeFade_;
    std::optional<QString> shownNotice_;
    QuietIconButton* optionsButton_;
    QMenu* options_;
    CommitMessageField* message_;
    PanelButton* commitButton_;
    PanelButton* pushButton_;
    QVBoxLayout* column_;
    FailureCard* failure_ = nullptr;
    QPointer<FailureDetails> details_;
};
