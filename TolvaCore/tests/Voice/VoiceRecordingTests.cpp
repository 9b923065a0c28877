// A recording from a real audio server: a private PulseAudio whose null sink's monitor is the
// default source (remapped, since monitors are no microphones), speech from espeak-ng played into the sink, recorded at
// 16 kHz mono and handed to a stand-in transcription. Run in a process of its own, pointed at that server.

#include "Platform/Async/FutureWatch.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/Voice/VoiceRecognizers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {}  // namespace

// Runs only in the child process that the test below starts. It records while speech plays into
// the sink, then checks the WAV bytes handed over for transcription.
TEST(VoiceRecordingOnTheServer, RecordsSpeechAtSixteenKilohertzMono) {
    // Without the variable the test skips, so a plain run of this binary does not record from the
    // machine's own microphone.
    if (qEnvironmentVariableIsEmpty("TOLVA_VOICE_SERVER"))
        GTEST_SKIP() << "run by VoiceRecording.FromAPrivateAudioServer";
    QList<QByteArray> sent;
    // Keeps the WAV and answers at once with a fixed sentence. The text check below thus proves
    // that the answer is passed on, not that speech was understood.
    RecordingVoiceRecognizer recognizer([&](const QByteArray& wav) {
        sent << wav;
        return Platform::finished(std::expected<QString, QString>(QStringLiteral("hello from the test")));
    });
    // The outer optional tells whether the callback ran, the inner one holds a failure, and an
    // empty inner one means success. The check right after start() needs the callback to have run
    // before start() returned.
    std::optional<std::optional<QString>> started;
    recognizer.start([&](std::optional<QString> failure) { started = failure; });
    ASSERT_TRUE(started.has_value());
    ASSERT_FALSE(started->has_value()) << started->value_or("").toStdString();

    QProcess speech;
    // The shell is there for the pipe. What paplay sends to the sink comes back through the sink's
    // monitor as the recorded source.
    speech.start("sh",
                 {"-c", "espeak-ng --stdout 'hello from the voice test, one two three' | paplay --device=speech"});
    // The highest level is kept over all polls, because the level may have dropped again by the
    // time playback ends. The wait needs both the end of playback and a loud enough reading.
    float loudest = 0;
    ASSERT_TRUE(Testing::eventually([&] {
        loudest = std::max(loudest, recognizer.level());
        return speech.state() == QProcess::NotRunning && loudest > 0.2f;
    })) << "loudest "
        << loudest << " " << speech.readAllStandardError().toStdString();

    std::optional<std::expected<QString, QString>> heard;
    recognizer.finish([&](std::expected<QString, QString> text) { heard = text; });
    ASSERT_TRUE(Testing::eventually([&] { return heard.has_value(); }));
    EXPECT_EQ(*heard, QString("hello from the test"));
    ASSERT_EQ(sent.size(), 1);
    const QByteArray& wav = sent[0];
    // In a WAV file with the plain 44-byte header, the channel count is at byte 22, the sample
    // rate at byte 24 and the samples start at byte 44.
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 16000u);
    // 16-bit mono at 16 kHz takes 32000 bytes a second, so this asks for at least half a second of
    // sound.
    EXPECT_GE(wav.size(), 44 + 16000);
    qint16 peak = 0;
    // Each sample takes two bytes; the bound i + 1 keeps the last read inside the data if its
    // length is odd.
    for (int i = 44; i + 1 < wav.size(); i += 2)
        peak = std::max<qint16>(peak, qint16(std::abs(qFromLittleEndian<qint16>(wav.constData() + i))));
    EXPECT_GT(peak, 3000) << "speech, not silence";
}

// Sets up the private server, then runs this same executable again with an environment that leads
// to it and judges the child by its exit code and output.
TEST(VoiceRecording, FromAPrivateAudioServer) {
    for (const char* program : {"pulseaudio", "pactl", "paplay", "espeak-ng"})
        if (QStandardPaths::findExecutable(program).isEmpty())
            GTEST_SKIP() << program << " is missing (scripts/setup installs it): no audio server to record from";
    // Home, runtime and config folders all lie in here, so the server and its clients keep away
    // from the user's own sound settings. It is declared before the processes and so outlives
    // them.
    QTemporaryDir home;
    QDir(home.path()).mkpath("run");
    // An XDG runtime directory has to be open to its owner alone.
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = home.filePath("native");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_RUNTIME_DIR", home.filePath("run"));
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("PULSE_SERVER", "unix:" + socket);
    QProcess server;
    server.setProcessEnvironment(environment);
    // Without the default script (-n) the server has just the two modules named here. It stays in
    // the foreground so that QProcess can end it, and it does not quit while no client is
    // connected.
    server.start("pulseaudio",
                 {"--daemonize=no", "-n", "--exit-idle-time=-1", "--load=module-null-sink sink_name=speech",
                  "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1"});
    if (!server.waitForStarted(10000)) GTEST_SKIP() << "pulseaudio did not start";
    const auto pactl = [&](const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start("pactl", arguments);
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    };
    // A started process is not yet listening on its socket, so a harmless query is repeated until
    // one succeeds.
    if (!Testing::eventually([&] { return pactl({"info"}); })) {
        server.kill();
        server.waitForFinished();
        GTEST_SKIP() << "the private audio server does not answer: " << server.readAll().toStdString();
    }
    // Programs skip monitors when they list microphones: the sink's monitor, remapped, is one.
    ASSERT_TRUE(pactl({"load-module", "module-remap-source", "master=speech.monitor", "source_name=microphone"}));
    ASSERT_TRUE(pactl({"set-default-source", "microphone"}));

    // Added after the server has its copy of the environment: this is what lets the recording test
    // run in the child.
    environment.insert("TOLVA_VOICE_SERVER", "1");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter leaves out the present test, which would otherwise start another server and
    // another child in turn.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=VoiceRecordingOnTheServer.*"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    server.terminate();
    server.waitForFinished(10000);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test also exits with 0, so the exit code alone would not show that anything was
    // recorded. GoogleTest counts a skipped test as 0 passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
