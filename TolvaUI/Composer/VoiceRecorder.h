#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaUI/Settings/VoiceStyle.h"

#include <QAbstractButton>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class VoiceInput;
class VoiceWaveform;
class VoiceOrb;

// A small rounded square button of the recorder; the prominent one is filled with the
// accent colour while enabled.
class VoiceButton final : public QAbstractButton {
    Q_OBJECT
public:
    VoiceButton(QString symbol, bool isProminent, QWidget* parent = nullptr);

    bool isProminent() const { return isProminent_; }
    QColor labelColor() const;
    QColor fillColor() const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    bool isProminent_;
};

// What the composer shows while the user dictates: Cancel, the level as a waveform or an
// orb, the elapsed time and Done Speaking, or "Transcribing…" while the text is made.
// It drives the voice input and keeps no state of its own.
class VoiceRecorder final : public QWidget {
    Q_OBJECT
public:
    VoiceRecorder(VoiceInput& voice, VoiceStyle style, std::function<void(const QString&)> onText,
                  QWidget* parent = nullptr);
    ~VoiceRecorder() override;

    VoiceStyle style() const { return style_; }
    void setStyle(VoiceStyle style);

    VoiceButton* cancelButton() const { return cancel_; }
    VoiceButton* doneButton() const { return done_; }
    QLabel* timeLabel() const { return time_; }
    VoiceWaveform* waveform() const { return waveform_; }
    VoiceOrb* orb() const { return orb_; }
    // The "Transcribing…" notice, shown only while transcribing.
    QWidget* transcribingNotice() const { return transcribing_; }

    // "m:ss", with the hours in front once an hour has passed.
    static QString timerText(std::chrono::seconds elapsed);

protected:
    bool event(QEvent* event) override;

private:
    void build();
    QWidget* makeTranscribingNotice(double textSize, bool stacked, QWidget* parent);
    // Follows the voice input's state.
    void refresh();
    void applyColors();
    void scheduleTimeTick();

    VoiceInput& voice_;
    VoiceStyle style_;
    std::function<void(const QString&)> onText_;
    VoiceButton* cancel_ = nullptr;
    VoiceButton* done_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* transcribingText_ = nullptr;
    VoiceWaveform* waveform_ = nullptr;
    VoiceOrb* orb_ = nullptr;
    QWidget* transcribing_ = nullptr;
    // What the notice takes the place of: the waveform, or the orb with the time.
    QWidget* level_ = nullptr;
    QWidget* content_ = nullptr;
    Platform::ScheduledAction timeTick_;
};
