/*
 * Installs itself as Qt's process-wide message handler and puts the previous one back when
 * destroyed. The static handler finds the live object through one shared pointer, so only one
 * capture may live at a time.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Collects the messages logged while it lives (category and text), from any thread, and lets
// them through.
class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Searches a copy from lines(), so the lock is free meanwhile; a category name matches as well
    // as message text.
    bool contains(const QString& text) const {
        for (const QString& line : lines())
            if (line.contains(text)) return true;
        return false;
    }

private:
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (LogCapture* capture = current()) {
            {
                // The lock ends before the message is passed on, so an earlier handler may call
                // lines() without deadlock.
                std::lock_guard lock(capture->mutex_);
                capture->lines_ << QString::fromUtf8(context.category ? context.category : "") + u' ' + message;
            }
            if (capture->previous_) capture->previous_(type, context, message);
        }
    }

    QtMessageHandler previous_;
    mutable std::mutex mutex_;
    QStringList lines_;
};
