/*
 * Turns ssh's error text into one line for the user and a verdict on whether a retry can help.
 */
#include "Remote/SSHFailure.h"

#include "TolvaCore/Git/GitText.h"

#include <QCoreApplication>

SSHFailure SSHFailure::classify(const QString& errorText) {
    QString message = QCoreApplication::translate("SSHFailure", "The connection closed unexpectedly.");
    // Each non-blank line replaces the one before; with none, the sentence above stays.
    for (const QString& line : GitText::nonEmptyLines(errorText))
        if (QString trimmed = GitText::trimmedOfSpacesAndTabs(line); !trimmed.isEmpty()) message = std::move(trimmed);
    static const char* const needingTheUser[] = {
        "Permission denied",          "Host key verification failed",     "REMOTE HOST IDENTIFICATION HAS CHANGED",
        "Could not resolve hostname", "Too many authentication failures", "no such identity",
        "Bad owner or permissions",
    };
    // The whole text is searched, as the telling words may stand before its last line.
    for (const char* pattern : needingTheUser)
        if (errorText.contains(QLatin1String(pattern), Qt::CaseInsensitive)) return {Kind::needsAttention, message};
    return {Kind::transient, message};
}
