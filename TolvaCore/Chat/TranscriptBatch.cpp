/*
 * Matches a batch's kind word exactly and case-sensitively, so "Backlog" gives no kind.
 */
#include "TolvaCore/Chat/TranscriptBatch.h"

std::optional<TranscriptBatch::Kind> TranscriptBatch::kindNamed(QStringView word) {
    if (word == u"backlog") return Kind::backlog;
    if (word == u"older") return Kind::older;
    if (word == u"append") return Kind::append;
    return std::nullopt;
}
