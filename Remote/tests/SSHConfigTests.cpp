#include "Remote/SSHConfig.h"

#include "TestSupport/WatchedFifo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        EXPECT_EQ(config.aliases(), c.aliases) << c.text.toStdString();
    }
}

TEST_F(SSHConfigFiles, FollowsIncludesInSortedOrder) {
    write(".ssh/config", "Host first\nInclude config.d/* ~/extra /nowhere/*\nHost last b\n");
    write(".ssh/config.d/b", "Host b\n");
    write(".ssh/config.d/a", "Host a first\n");
    write("extra", "Host extra\n");
    EXPECT_EQ(config.aliases(), (QStringList{"first", "a", "b", "extra", "last"}));
    EXPECT_EQ(config.includedFiles("config.d/?"),
              (QStringList{home.filePath(".ssh/config.d/a"), home.filePath(".ssh/config.d/b")}));
    EXPECT_EQ(config.includedFiles("config.d/[!a]"), QStringList{home.filePath(".ssh/config.d/b")});
    EXPECT_EQ(config.includedFiles("none*"), QStringList());
}

TEST_F(SSHConfigFiles, ASelfIncludeStopsAtTheDepthLimit) {
    write(".ssh/config", "Include config\nHost loop\n");
    QSet<QString> seen;
    QStringList aliases;
    config.parse(home.filePath(".ssh/config"), 0, seen, aliases);
    EXPECT_EQ(aliases, QStringList{"loop"});
}

TEST_F(SSHConfigFiles, IgnoresFilesThatAreNoConfiguration) {
    write(".ssh/config", "Include /dev/zero /dev/null ~\nHost kept\n");
    EXPECT_EQ(config.aliases(), QStringList{"kept"});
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
    ASSERT_TRUE(huge.resize(SSHConfig::largestFile + 1));  // sparse: takes no room
    huge.close();
    write(".ssh/odd/plain", "Host plain\n");
    write(".ssh/config", "Include odd/fifo odd/zero odd/loop odd/huge odd/plain\nHost kept\n");
    EXPECT_EQ(config.aliases(), (QStringList{"plain", "kept"}));
    pipe.passed();
    EXPECT_EQ(pipe.rescues(), 0) << "the FIFO was waited on";
}
