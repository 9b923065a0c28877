#pragma once

// Signed feeds and packages made the way a release is published, with a key made for the
// test, all in local files.

#include "TestSupport/Patience.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <sodium.h>

struct UpdateKeys {
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, Qt::Uninitialized};

    UpdateKeys() {
        if (sodium_init() < 0) abort();
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QString publicBase64() const { return QString::fromLatin1(publicKey.toBase64()); }

    QByteArray signFeed(const QByteArray& document) const {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(document.constData()), size_t(document.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
    QByteArray signPackage(const QByteArray& bytes) const {
        crypto_sign_state state;
        crypto_sign_init(&state);
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()));
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                                 reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

// The envelope around a feed document, signed with `keys`.
inline QByteArray signedFeed(const QJsonArray& items, const UpdateKeys& keys) {
    const QByteArray document = QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
    return QJsonDocument(QJsonObject{{"feed", QString::fromLatin1(document.toBase64())},
                                     {"signature", QString::fromLatin1(keys.signFeed(document).toBase64())}})
        .toJson(QJsonDocument::Compact);
}

// An item for `package`, a file beside the feed, signed with `keys`.
inline QJsonObject feedItem(const QString& version, const QString& channel, const QString& package,
                            const QByteArray& packageBytes, const UpdateKeys& keys) {
    QJsonObject item{{"title", "Tolva " + version},
                     {"version", version},
                     {"displayVersion", version},
                     {"url", package},
                     {"length", double(packageBytes.size())},
                     {"signature", QString::fromLatin1(keys.signPackage(packageBytes).toBase64())}};
    if (!channel.isEmpty()) item.insert("channel", channel);
    return item;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `tar` in `folder` with the given arguments; whether it succeeded.
inline bool runTar(const QString& folder, const QStringList& arguments) {
    QProcess tar;
    tar.setWorkingDirectory(folder);
    tar.start(QStringLiteral("tar"), arguments);
    return tar.waitForFinished(int(Testing::patience.count())) && tar.exitStatus() == QProcess::NormalExit &&
           tar.exitCode() == 0;
}

// An install tree with an executable bin/Tolva that prints `version`.
inline void makeInstallTree(const QString& root, const QString& version) {
    writeFile(root + "/bin/Tolva", "#!/bin/sh\necho " + version.toUtf8() + "\n");
    QFile(root + "/bin/Tolva").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(root + "/share/tolva/Info.json", "{\"CFBundleVersion\": \"" + version.toUtf8() + "\"}");
}

// The package of an install tree: a gzip-compressed tar of its contents.
inline QByteArray packageOf(const QString& tree, const QString& packagePath) {
    QDir().mkpath(QFileInfo(packagePath).path());
    const QStringList entries = QDir(tree).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The quickest compression: a whole install tree takes long on a loaded machine.
    if (!runTar(tree, QStringList{"-I", "gzip -1", "-cf", packagePath} + entries)) return {};
    return readFile(packagePath);
}
