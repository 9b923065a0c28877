#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <optional>

// What a dragged tab carries: the id of the session or document it shows.
struct TabReference {
    QUuid id;

    // The drag data type of tab references, the application's bundle identifier followed
    // by ".tab-reference".
    static QString dataType(const QString& bundleID);
    // This application's.
    static QString dataType();

    // {"id":"<UUID>"}.
    QByteArray encoded() const;
    // None for anything else dropped on us.
    static std::optional<TabReference> decode(QByteArrayView bytes);

    bool operator==(const TabReference&) const = default;
};
