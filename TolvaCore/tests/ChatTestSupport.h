/*
 * Supplies the chat tests with input and with readable output. rowsOf and fixtureRows turn JSON
 * lines into transcript rows, from literals or from a data file, while summary and summaries turn
 * chat items back into short strings that a test can compare as a list. Reading errors are
 * reported with EXPECT, so a helper goes on and still returns its rows.
 */
#pragma once

#include "TolvaCore/Chat/ChatItem.h"
#include "TolvaCore/Chat/TranscriptBatch.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

// Rows at 100, 200, 300 ... from JSON lines.
inline std::vector<TranscriptRow> rowsOf(std::initializer_list<const char*> lines) {
    std::vector<TranscriptRow> rows;
    for (const char* line : lines) {
        auto record = JSON::decode(QByteArrayView(line));
        EXPECT_TRUE(record.has_value()) << line;
        // The size is read before the row is added, so the first row gets (0 + 1) * 100. A line
        // that can't be decoded fails the test but still adds an empty record, which keeps the
        // positions of later rows.
        rows.push_back({quint64(rows.size() + 1) * 100, record.value_or(JSON())});
    }
    return rows;
}

// A transcript file of tests/data/chat as the daemon sends it: each line at its byte offset.
inline std::vector<TranscriptRow> fixtureRows(const QString& name) {
    QFile file(QStringLiteral(TOLVA_TEST_DATA "/chat/") + name);
    // The check does not stop the function: with a file that can't be opened, nothing is read and
    // no rows come back.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    std::vector<TranscriptRow> rows;
    quint64 at = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // A blank line gives no row, yet its bytes still count below.
        if (!line.trimmed().isEmpty()) {
            auto record = JSON::decode(line);
            EXPECT_TRUE(record.has_value()) << line.toStdString();
            rows.push_back({at, record.value_or(JSON())});
        }
        // The added one is the newline that split took away. In "{}\n\n{}" the first row is at 0,
        // the blank line moves the offset from 3 to 4, and the second row is at 4.
        at += quint64(line.size()) + 1;
    }
    return rows;
}

inline const char* statusWord(ChatTool::Status status) {
    switch (status) {
    case ChatTool::Status::running: return "running";
    case ChatTool::Status::done: return "done";
    case ChatTool::Status::failed: return "failed";
    case ChatTool::Status::rejected: return "rejected";
    case ChatTool::Status::interrupted: return "interrupted";
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn about a status without a word.
    return "?";
}

// One line per item, for tables: id, then what it is.
inline QString summary(const ChatItem& item) {
    // std::visit needs an overload for every alternative of the item's kind, so a new alternative
    // does not compile until it is described here.
    struct Describe {
        QString operator()(const ChatUserMessage& m) const {
            QString text = QStringLiteral("user '%1'").arg(m.text);
            // Optional parts appear only when they are there, which keeps the expected strings of
            // simple messages short.
            if (m.images) text += QStringLiteral(" images=%1").arg(m.images);
            if (m.command) text += QStringLiteral(" command='%1'").arg(*m.command);
            if (m.isQueued) text += QStringLiteral(" queued");
            return text;
        }
        QString operator()(const ChatAssistantText& a) const { return QStringLiteral("assistant '%1'").arg(a.text); }
        QString operator()(const ChatThinking& t) const { return QStringLiteral("thinking '%1'").arg(t.text); }
        QString operator()(const ChatTool& t) const {
            // The three texts go into one arg call, which replaces them in a single pass; a "%1"
            // inside a subject is therefore left alone.
            QString text =
                QStringLiteral("tool %1 '%2' %3").arg(t.name, t.subject, QString::fromLatin1(statusWord(t.status)));
            if (t.output) text += QStringLiteral(" output='%1'").arg(*t.output);
            // This tests for presence, not for the value, so an exit code of 0 is shown as
            // "exit=0".
            if (t.exitCode) text += QStringLiteral(" exit=%1").arg(*t.exitCode);
            return text;
        }
        QString operator()(const ChatNotice& n) const {
            // The words are looked up by the enum's number. Their order must follow
            // ChatNotice::Kind, and a new kind needs its word at the same place, or the lookup
            // gives a wrong word or runs past the end.
            static const char* const words[] = {"worked", "error",       "recap",    "commandOutput",
                                                "info",   "interrupted", "compacted"};
            QString text = QStringLiteral("notice ") + QString::fromLatin1(words[int(n.kind)]);
            // "worked" carries a duration instead of text; "interrupted" and "compacted" stand
            // alone.
            if (n.kind == ChatNotice::Kind::worked)
                text += QStringLiteral(" %1").arg(n.seconds);
            else if (n.kind != ChatNotice::Kind::interrupted && n.kind != ChatNotice::Kind::compacted)
                text += QStringLiteral(" '%1'").arg(n.text);
            return text;
        }
    };
    return item.id + u' ' + std::visit(Describe{}, item.kind);
}

inline QStringList summaries(const std::vector<ChatItem>& items) {
    QStringList lines;
    for (const ChatItem& item : items) lines << summary(item);
    return lines;
}
