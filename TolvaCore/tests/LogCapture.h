/*
 * Collects Qt log messages by installing a message handler for the object's lifetime and putting
 * the previous one back at its end. Qt takes a plain function, so the handler finds the object
 * through a static pointer; that allows one capture at a time. Captured lines are not passed on to
 * the previous handler.
 */
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Collects the log lines written while it lives.
class LogCapture {
public:
    struct Line {
        QtMsgType type;
        std::string category;
        QString message;
    };

    LogCapture() {
        // Set before the handler is installed, since a message may arrive at once and the handler
        // follows this pointer.
        active = this;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // The category may be null, from which no std::string can be built.
            active->lines.push_back({type, context.category ? context.category : "", text});
        });
    }
    ~LogCapture() {
        // Must come before the pointer is cleared, for the same reason.
        qInstallMessageHandler(previous_);
        active = nullptr;
    }

    // "<level> <category suffix>: <message>" of each line, as "critical app: ...".
    QStringList summary() const {
        QStringList out;
        for (const Line& line : lines) {
            // Keeps what follows the last dot: "a.b.app" gives "app", and a name without dots
            // stays whole.
            const QString category = QString::fromStdString(line.category).section(u'.', -1);
            out.append(QStringLiteral("%1 %2: %3").arg(level(line.type), category, line.message));
        }
        return out;
    }

    std::vector<Line> lines;

private:
    static QString level(QtMsgType type) {
        switch (type) {
        case QtDebugMsg: return QStringLiteral("debug");
        case QtInfoMsg: return QStringLiteral("info");
        case QtWarningMsg: return QStringLiteral("warning");
        case QtCriticalMsg: return QStringLiteral("critical");
        case QtFatalMsg: return QStringLiteral("fatal");
        }
        return {};
    }
    static inline LogCapture* active = nullptr;
    QtMessageHandler previous_;
};
