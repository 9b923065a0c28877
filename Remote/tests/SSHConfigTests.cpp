#include "Remote/SSHConfig.h"

#include "Platform/Async/Background.h"
#include "TestSupport/Patience.h"
#include "TestSupport/WatchedFifo.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

class SSHConfigFiles : public testing::Test {
protected:
    QTemporaryDir home;
    SSHConfig config{home.path()};

    void write(const QString& relative, const QByteArray& text) {
        const QString path = home.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

}  // namespace

TEST_F(SSHConfigFiles, CollectsAliases) {
    const struct {
        QByteArray text;
        QStringList aliases;
    } cases[] = {
        {"Host *\n  User me\n", {}},
        {"Host web db\nHost !bastion web\n", {"web", "db"}},
        {"HOST=alpha\n\thost\tbeta gam?a\r\nMatch host x\n  Host ignored-too\n", {"alpha", "beta", "ignored-too"}},
        {"# Host commented\nhost \"quoted\" #x\n", {"quoted"}},
        {"Host a=b\nHost = c d\nHost=e\n", {"c", "d", "e"}},
        {"Host -oProxyCommand=touch\\ /tmp/x -p22 ok \"-oX\" 'q' a;b\nHost \"open\n", {"ok", "q"}},
        {"Host ok\n\xff\xfe", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        write(".ssh/config", c.text);
        EXPECT_EQ(config.read().aliases, c.aliases) << c.text.toStdString();
    }
}

TEST_F(SSHConfigFiles, FollowsIncludesInSortedOrder) {
    write(".ssh/config", "Host first\nInclude config.d/* ~/extra /nowhere/*\nHost last b\n");
    write(".ssh/config.d/b", "Host b\n");
    write(".ssh/config.d/a", "Host a first\n");
    write("extra", "Host extra\n");
    EXPECT_EQ(config.read().aliases, (QStringList{"first", "a", "b", "extra", "last"}));
    EXPECT_EQ(config.includedFiles("config.d/?"),
              (QStringList{home.filePath(".ssh/config.d/a"), home.filePath(".ssh/config.d/b")}));
    EXPECT_EQ(config.includedFiles("config.d/[!a]"), QStringList{home.filePath(".ssh/config.d/b")});
    EXPECT_EQ(config.includedFiles("none*"), QStringList());
}

// Opens are counted by the kernel, not by the reader: inotify sees every open of a file in the folders watched.
class Opens {
public:
    explicit Opens(const QStringList& folders) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const QString& folder : folders)
            inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE);
    }
    ~Opens() { ::close(fd_); }
    // How often each file was opened since the watch began.
    QMap<QString, int> counted() const {
        QMap<QString, int> opens;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t length; (length = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if ((event->mask & IN_OPEN) && !(event->mask & IN_ISDIR) && event->len > 0)
                    ++opens[QString::fromUtf8(event->name)];
                at += sizeof(inotify_event) + event->len;
            }
        return opens;
    }

private:
    int fd_;
};

TEST_F(SSHConfigFiles, ReadsEachFileOnceHoweverOftenIncluded) {
    write(".ssh/config", "Include config\nInclude config.d/*\nHost loop\n");
    QMap<QString, int> once{{"config", 1}};
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("f%1").arg(i, 2, 10, QChar(u'0'));
        write(".ssh/config.d/" + name, "Host " + name.toUtf8() + "\nInclude config.d/*\n");
        once[name] = 1;
    }
    const Opens opens({home.filePath(".ssh"), home.filePath(".ssh/config.d")});
    const SSHConfig::Reading reading = config.read();
    EXPECT_EQ(opens.counted(), once);
    EXPECT_EQ(reading.files.size(), 41);
    ASSERT_EQ(reading.aliases.size(), 41);
    EXPECT_EQ(reading.aliases.first(), "f00");
    EXPECT_EQ(reading.aliases.last(), "loop");
    EXPECT_TRUE(reading.notes.isEmpty()) << reading.notes.join(u'\n').toStdString();
}

TEST_F(SSHConfigFiles, LeavesOutWhatLiesPastTheBoundsWithANote) {
    write(".ssh/config", "Include many/*\n");
    const int past = 3;
    for (int i = 0; i < SSHConfig::mostFiles + past; ++i)
        write(QStringLiteral(".ssh/many/%1").arg(i, 4, 10, QChar(u'0')), "Host h" + QByteArray::number(i) + "\n");
    SSHConfig::Reading reading = config.read();
    EXPECT_EQ(reading.files.size(), SSHConfig::mostFiles);
    EXPECT_EQ(reading.aliases.size(), SSHConfig::mostFiles - 1);  // the main file is one of them
    ASSERT_EQ(reading.notes.size(), past + 1);
    EXPECT_TRUE(reading.notes.last().contains(home.filePath(".ssh/many/1002"))) << reading.notes.last().toStdString();
    EXPECT_TRUE(reading.notes.last().contains(QStringLiteral("个文件")));

    // Bytes are counted across files: what fits the first file leaves no room for the next.
    QDir(home.filePath(".ssh/many")).removeRecursively();
    write(".ssh/config", "Include big small\n");
    write(".ssh/small", "Host small-but-past-the-bound\n");
    QFile big(home.filePath(".ssh/big"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("Host big\n");
    ASSERT_TRUE(big.resize(SSHConfig::mostBytes - 40));  // sparse: takes no room
    big.close();
    reading = config.read();
    EXPECT_EQ(reading.aliases, QStringList{"big"});
    ASSERT_EQ(reading.notes.size(), 1);
    EXPECT_TRUE(reading.notes.first().contains(home.filePath(".ssh/small")));
    EXPECT_TRUE(reading.notes.first().contains(QStringLiteral("字节")));
}

// The reader asks whether to stop before each file and each line, and ends there when told.
TEST_F(SSHConfigFiles, EndsWhereItStandsOnceStopped) {
    write(".ssh/config", "Host a\nInclude more\nHost b\n");
    write(".ssh/more", "Host c\n");
    const struct {
        int asksBeforeStop;
        QStringList aliases;
    } cases[] = {{0, {}}, {1, {}}, {2, {"a"}}, {4, {"a"}}, {5, {"a", "c"}}, {100, {"a", "c", "b"}}};
    for (const auto& c : cases) {
        int asks = 0;
        const SSHConfig stoppable(home.path(), [&] { return asks++ >= c.asksBeforeStop; });
        EXPECT_EQ(stoppable.read().aliases, c.aliases) << c.asksBeforeStop;
    }
}

// The reading on its own thread asks its future: once the caller cancels, the reader sees it and returns.
TEST_F(SSHConfigFiles, CancellingTheReadingEndsTheReader) {
    write(".ssh/config", "Host a\n");
    std::atomic<qsizetype> filesRead = -1;
    QFuture<bool> reading =
        Platform::onThreadOfItsOwnUntilCancelled([&filesRead, home = home.path()](std::function<bool()> cancelled) {
            // Asked before its first file, the reader holds there until the cancel comes, as a long reading would.
            const SSHConfig held(home, [&cancelled] {
                while (!cancelled()) std::this_thread::yield();
                return true;
            });
            filesRead = held.read().files.size();
            return true;
        });
    reading.cancel();
    ASSERT_TRUE(Testing::eventually([&] { return reading.isFinished(); }));
    EXPECT_EQ(filesRead, 0);
}

TEST_F(SSHConfigFiles, IgnoresFilesThatAreNoConfiguration) {
    write(".ssh/config", "Include /dev/zero /dev/null ~\nHost kept\n");
    EXPECT_EQ(config.read().aliases, QStringList{"kept"});
}

// What an include names is passed over unless it is a regular file within the bound: a FIFO is
// not waited on, a device behind a link not read without end, a huge file not read at all.
TEST_F(SSHConfigFiles, PassesOverIncludesThatAreNoFileOfASaneSize) {
    const QString folder = home.filePath(".ssh/odd");
    QDir().mkpath(folder);
    Testing::WatchedFifo pipe(folder + "/fifo");
    ASSERT_TRUE(pipe.isMade());
    QFile::link("/dev/zero", folder + "/zero");
    QFile::link(folder + "/loop", folder + "/loop");
    QFile huge(folder + "/huge");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("Host huge\n");
    ASSERT_TRUE(huge.resize(SSHConfig::mostBytes + 1));  // sparse: takes no room
    huge.close();
    write(".ssh/odd/plain", "Host plain\n");
    write(".ssh/config", "Include odd/fifo odd/zero odd/loop odd/huge odd/plain\nHost kept\n");
    EXPECT_EQ(config.read().aliases, (QStringList{"plain", "kept"}));
    pipe.passed();
    EXPECT_EQ(pipe.rescues(), 0) << "the FIFO was waited on";
}
