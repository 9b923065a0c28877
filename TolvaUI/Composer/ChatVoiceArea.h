#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Voice/VoiceInput.h"
#include "TolvaUI/Settings/VoiceStyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QVBoxLayout;
class VoiceRecorder;
namespace Platform {
class UserDefaults;
}

// The composer's content while the user may dictate: the input field and its toolbar, with
// the recorder in the toolbar's place (style inline) or in place of both (card, orb) while
// voice input is active. The style follows the stored setting, also mid-recording.
class ChatVoiceArea final : public QWidget {
    Q_OBJECT
public:
    using OnText = std::function<void(const QString&)>;

    // No voice input: always the field and the toolbar.
    ChatVoiceArea(VoiceInput* voice, OnText onText, QWidget* field, QWidget* toolbar, Platform::UserDefaults& defaults,
                  QWidget* parent = nullptr, Platform::MainExecutor& executor = Platform::MainExecutor::main());
    ~ChatVoiceArea() override;

    bool isActive() const;
    VoiceStyle style() const { return style_; }
    // The recorder while active.
    VoiceRecorder* recorder() const { return recorder_; }
    // The style's number over the top trailing corner while active; empty otherwise.
    QString styleMark() const;
    // The opacity the appearing recorder or toolbar is drawn at.
    double fadeOpacity() const;

signals:
    // The field is told whether voice input is active.
    void activeChanged(bool active);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange();
    void fadeIn(QWidget* appearing);
    void stepFade();
    void placeMark();

    QPointer<VoiceInput> voice_;
    OnText onText_;
    QWidget* field_;
    QWidget* toolbar_;
    Platform::UserDefaults& defaults_;
    Platform::MainExecutor& executor_;
    VoiceStyle style_;
    bool active_ = false;
    QVBoxLayout* layout_;
    QWidget* recorderFrame_;
    VoiceRecorder* recorder_ = nullptr;
    QLabel* mark_;
    QPointer<QWidget> fading_;
    Platform::MainExecutor::Clock::time_point fadeSince_{};
    Platform::ScheduledAction fadeFrame_;
};

// The microphone button's context menu, in which the voice style is picked and stored.
QMenu* makeVoiceStyleMenu(Platform::UserDefaults& defaults, QWidget* parent);
// Gives the button that menu on a right click.
void addVoiceStyleMenu(QWidget& button, Platform::UserDefaults& defaults);
