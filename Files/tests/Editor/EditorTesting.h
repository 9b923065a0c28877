#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Files/Editor/EditorSession.h"
#include "Files/LocalWorkspaceHost.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/Theme/CodeTheme.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

inline CodeTheme darkCodeTheme() {
    return CodeTheme::make(TerminalTheme::builtIn("Default Dark").value_or(TerminalTheme()), AppearanceSettings());
}

// A file in a folder of its own and the host that reaches it.
struct EditedFile {
    QTemporaryDir folder;
    std::shared_ptr<WorkspaceHost> host = std::make_shared<LocalWorkspaceHost>();
    QString name;

    explicit EditedFile(QString fileName, const QByteArray& bytes) : name(std::move(fileName)) { write(bytes); }

    QString path() const { return folder.filePath(name); }
    DocumentTarget target() const { return DocumentTarget::file(folder.path(), name); }
    void write(const QByteArray& bytes) const {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray bytes() const {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // A session over the file as the documents model opens one, its text in.
    std::unique_ptr<EditorSession> open() const {
        auto session = opening();
        EXPECT_TRUE(Testing::eventually([&] { return !session->isLoading(); }));
        return session;
    }
    // The same from the moment it is made: a long text is still being put in.
    std::unique_ptr<EditorSession> opening() const {
        const DecodedText decoded = EditorText::decode(bytes());
        return std::make_unique<EditorSession>(QUuid::createUuid(), target(), host, decoded.text, decoded.encoding,
                                               darkCodeTheme());
    }
};

inline std::optional<bool> finishedSave(EditorSession& session) {
    QFuture<bool> saved = session.save();
    if (!Testing::eventually([&] { return saved.isFinished(); }) || saved.resultCount() == 0) return std::nullopt;
    return saved.result();
}
