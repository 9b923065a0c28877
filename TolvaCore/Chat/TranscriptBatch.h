#pragma once

#include "TolvaCore/Json/JSON.h"

#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <vector>

// One row of an agent's transcript: its position (the byte offset of its line) and its entry.
struct TranscriptRow {
    quint64 at = 0;
    JSON row;
    friend bool operator==(const TranscriptRow&, const TranscriptRow&) = default;
};

// One batch of transcript rows for a chat, as a daemon's subscription sends it.
struct TranscriptBatch {
    enum class Kind { backlog, older, append };

    // "backlog", "older" or "append"; any other word is no kind.
    static std::optional<Kind> kindNamed(QStringView word);

    Kind kind = Kind::backlog;
    quint32 epoch = 0;
    std::vector<TranscriptRow> rows;
    quint64 start = 0;
    bool more = false;  // older rows exist
    friend bool operator==(const TranscriptBatch&, const TranscriptBatch&) = default;
};
