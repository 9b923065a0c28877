/*
 * Runs the diagram page in a real web engine and checks it mainly through the renderer's cache,
 * with only the clock faked. A render goes from Rig's renderer, through a lambda that counts it,
 * to the page's draw; the answer comes back through the event loop, so waitFor polls for it in
 * real time. The page's limits pass only when a test advances the fake executor. Two numbers carry
 * many of the checks: draws tells a cached answer from one that reached the page, and pagesMade
 * tells whether a page was kept or replaced.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Chat/ChatMarkdownView.h"
#include "TolvaUI/Chat/ChatMermaidBlock.h"
#include "TolvaUI/Diagrams/MermaidWebPage.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace std::chrono_literals;
using Outcome = MermaidRenderer::Outcome;
using Failure = MermaidRenderer::Failure;
using Diagram = MermaidRenderer::Diagram;
using Kind = MermaidRenderer::Kind;

// A future still unfinished when the patience runs out gives a default Failure, because result()
// would block the thread. The failed expectation is recorded and the test goes on.
Outcome waitFor(const QFuture<Outcome>& future) {
    EXPECT_TRUE(Testing::eventually([&] { return future.isFinished(); }));
    return future.isFinished() ? future.result() : Outcome(Failure{});
}

bool isDiagram(const Outcome& outcome) { return std::holds_alternative<Diagram>(outcome); }

// A diagram is turned into an invalid failure, so a comparison with unavailable fails on a drawing
// too, and the text tells why wherever the message is printed.
Failure failureOf(const Outcome& outcome) {
    const auto* failure = std::get_if<Failure>(&outcome);
    return failure ? *failure : Failure{Failure::Reason::invalid, QStringLiteral("(a diagram)")};
}

// Each n gives a new source and so a new cache key: flowchart(3) is "graph TD; A3-->B".
QString flowchart(int n) { return QStringLiteral("graph TD; A%1-->B").arg(n); }

// A renderer over a page of its own on a clock the test moves; it counts the page's calls.
struct Rig {
    explicit Rig(QStringList scripts = MermaidWebPage::bundledScripts())
        : page(std::move(scripts), executor), renderer([this](const QString& source, bool dark) {
              // Counted before the page is asked, so a draw that ends as unavailable counts as
              // well.
              ++draws;
              return page.draw(source, dark);
          }) {}
    // The order of the members matters: the page holds a reference to the executor and the
    // renderer's lambda calls the page, so each is built before its user and destroyed after it.
    Platform::FakeMainExecutor executor;
    MermaidWebPage page;
    int draws = 0;
    MermaidRenderer renderer;
};

// A script of the test's own, run in the page after ours.
QString writeScript(const QTemporaryDir& folder, const QString& name, const QByteArray& text) {
    // The file is closed when the function returns and lives as long as the folder. Scripts are
    // read anew for every page, so the folder must outlive the making of the last page.
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

TEST(MermaidWebPage, DrawsEachKindOfDiagramAsAPngOfTwoPixelsPerPoint) {
    Rig rig;
    const QString sources[] = {
        QStringLiteral("graph TD; A-->B"),
        QStringLiteral("sequenceDiagram\n  Alice->>Bob: Hello\n  Bob-->>Alice: Hi"),
        QStringLiteral("classDiagram\n  Animal <|-- Duck\n  Animal : +int age"),
        QStringLiteral("pie title Pets\n  \"Dogs\" : 386\n  \"Cats\" : 85"),
    };
    for (const QString& source : sources) {
        const Outcome outcome = waitFor(rig.renderer.render(source, Kind::light));
        const auto* diagram = std::get_if<Diagram>(&outcome);
        ASSERT_TRUE(diagram) << source.toStdString() << ": " << failureOf(outcome).message.toStdString();
        EXPECT_FALSE(diagram->image.isNull());
        // The pixel width is rounded up: a drawing 50.3 points wide needs 100.6 pixels and gets
        // 101. Its scale is then 101 / 50.3, slightly over 2, which is why the next check divides
        // instead of expecting 2.
        EXPECT_EQ(diagram->image.width(), std::ceil(diagram->size.width() * 2)) << source.toStdString();
        EXPECT_DOUBLE_EQ(diagram->imageScale(), diagram->image.width() / diagram->size.width());
    }
    // The drawing's own size, not the page's default image box.
    EXPECT_NE(std::get<Diagram>(*rig.renderer.cachedDiagram(sources[0], Kind::light)).size.height(), 150);
    // Light and dark are two drawings under two keys.
    ASSERT_TRUE(isDiagram(waitFor(rig.renderer.render(sources[0], Kind::dark))));
    // Four light drawings and one dark; reading the cache draws nothing.
    EXPECT_EQ(rig.draws, 5);
    const QImage light = std::get<Diagram>(*rig.renderer.cachedDiagram(sources[0], Kind::light)).image;
    const QImage dark = std::get<Diagram>(*rig.renderer.cachedDiagram(sources[0], Kind::dark)).image;
    EXPECT_NE(light, dark);
    EXPECT_EQ(rig.page.pagesMade(), 1);
}

TEST(MermaidWebPage, KeepsThe24StoredLastAndTheFirstGoesWithThe25th) {
    Rig rig;
    // Each render is awaited before the next is asked, so the stored order is the order of n.
    for (int n = 0; n < 24; ++n) ASSERT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(n), Kind::light))));
    ASSERT_EQ(rig.renderer.order().size(), 24u);
    // Reading the oldest does not make it younger, nor does a render answered from the cache.
    EXPECT_TRUE(rig.renderer.cachedDiagram(flowchart(0), Kind::light));
    EXPECT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(0), Kind::light))));
    // Still 24: the repeated render of chart 0 did not reach the page.
    EXPECT_EQ(rig.draws, 24);
    ASSERT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(24), Kind::light))));
    // Chart 0 was read twice just before, yet it goes, since age counts from storing. Charts 1 to
    // 24 remain.
    EXPECT_FALSE(rig.renderer.cachedDiagram(flowchart(0), Kind::light));
    EXPECT_TRUE(rig.renderer.cachedDiagram(flowchart(1), Kind::light));
    EXPECT_EQ(rig.renderer.order().front().source, flowchart(1));
    EXPECT_EQ(rig.renderer.order().back().source, flowchart(24));
    EXPECT_EQ(rig.renderer.order().size(), 24u);
    EXPECT_EQ(rig.page.pagesMade(), 1);
}

// All four renders are asked before the event loop runs again, so nothing is stored yet that could
// answer the repeat of chart 1.
TEST(MermaidWebPage, ConcurrentFirstRendersShareOnePageAndReachItInOrder) {
    Rig rig;
    // Two of one new key both reach the page; the later store replaces the earlier.
    const QFuture<Outcome> renders[] = {
        rig.renderer.render(flowchart(1), Kind::light), rig.renderer.render(flowchart(2), Kind::light),
        rig.renderer.render(flowchart(1), Kind::light), rig.renderer.render(flowchart(3), Kind::dark)};
    for (const auto& render : renders) EXPECT_TRUE(isDiagram(waitFor(render)));
    EXPECT_EQ(rig.draws, 4);
    EXPECT_EQ(rig.page.pagesMade(), 1);
    // Outcomes are stored as 1, 2, 1, 3. The second 1 gives up its place at the front and goes
    // behind 2, which leaves 2, 1, 3; answers in another order would show up here.
    ASSERT_EQ(rig.renderer.order().size(), 3u);
    EXPECT_EQ(rig.renderer.order()[0].source, flowchart(2));
    EXPECT_EQ(rig.renderer.order()[1].source, flowchart(1));
    EXPECT_EQ(rig.renderer.order()[2].source, flowchart(3));
}

TEST(MermaidWebPage, ASyntaxErrorIsInvalidWithTheShortenedMessageAndIsStored) {
    Rig rig;
    const QString broken = QStringLiteral("graph TD; A-->");
    const Failure failure = failureOf(waitFor(rig.renderer.render(broken, Kind::light)));
    EXPECT_EQ(failure.reason, Failure::Reason::invalid);
    EXPECT_FALSE(failure.message.isEmpty());
    // Mermaid's parse errors span several lines; what arrives must be a single line, without the
    // leading "Error: " and at most 200 characters long.
    EXPECT_FALSE(failure.message.contains(u'\n')) << failure.message.toStdString();
    EXPECT_FALSE(failure.message.startsWith(u"Error: "));
    EXPECT_LE(failure.message.size(), 200);
    // Despite its name the lookup also returns stored failures; here it holds the invalid outcome.
    EXPECT_TRUE(rig.renderer.cachedDiagram(broken, Kind::light));
    // The same text is not sent again while it stays stored; the page still draws.
    waitFor(rig.renderer.render(broken, Kind::light));
    EXPECT_EQ(rig.draws, 1);
    EXPECT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(1), Kind::light))));
}

TEST(MermaidWebPage, MissingScriptsAreUnavailableAndNeverStored) {
    // The first script exists and the second does not, so the failure has to come before a page is
    // made: pagesMade stays 0 below.
    Rig rig({MermaidWebPage::bundledScripts().front(), QStringLiteral("/nonexistent/mermaid-render.js")});
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(failureOf(waitFor(rig.renderer.render(flowchart(1), Kind::light))).reason,
                  Failure::Reason::unavailable);
        // Every attempt reaches the page's draw again, because an unavailable outcome is not kept
        // as the answer for that text.
        EXPECT_EQ(rig.draws, attempt);
    }
    EXPECT_TRUE(rig.renderer.order().empty());
    EXPECT_FALSE(rig.renderer.cachedDiagram(flowchart(1), Kind::light));
    EXPECT_EQ(rig.page.pagesMade(), 0);
}

TEST(MermaidWebPage, GoesSixtySecondsAfterItsLastCall) {
    Rig rig;
    ASSERT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(1), Kind::light))));
    rig.executor.advance(59s);
    ASSERT_TRUE(rig.page.hasPage());
    // A call within the minute keeps the page and starts the minute again.
    ASSERT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(2), Kind::light))));
    // The fake clock now stands at 118 s in all, but only 59 s after the last call. One second
    // more makes 60 and the page goes.
    rig.executor.advance(59s);
    EXPECT_TRUE(rig.page.hasPage());
    // Read while the page still exists, since it is 0 without one. Signal 0 below sends nothing
    // and only asks whether the process is there; its end takes real time, hence the polling.
    const qint64 pid = rig.page.renderProcessPid();
    rig.executor.advance(1s);
    EXPECT_FALSE(rig.page.hasPage());
    EXPECT_EQ(rig.page.pagesMade(), 1);
    // An idle application keeps no content process for diagrams.
    EXPECT_TRUE(Testing::eventually([&] { return ::kill(pid_t(pid), 0) != 0; }));
    // The cache stays; the next drawing makes a new page.
    EXPECT_EQ(rig.renderer.order().size(), 2u);
    ASSERT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(3), Kind::light))));
    EXPECT_EQ(rig.page.pagesMade(), 2);
}

TEST(MermaidWebPage, AKilledRenderProcessGivesAFreshPageNextTime) {
    Rig rig;
    ASSERT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(1), Kind::light))));
    const qint64 pid = rig.page.renderProcessPid();
    // A pid of 0 would make kill signal the test's own process group, so the test stops here
    // without a real one.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    // Word of the death arrives through the event loop, so the page is not yet gone when kill
    // returns.
    EXPECT_TRUE(Testing::eventually([&] { return !rig.page.hasPage(); }));
    ASSERT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(2), Kind::light))));
    EXPECT_EQ(rig.page.pagesMade(), 2);
    EXPECT_NE(rig.page.renderProcessPid(), pid);
    EXPECT_TRUE(rig.renderer.cachedDiagram(flowchart(1), Kind::light));
}

TEST(MermaidWebPage, ACallWithoutAnswerIsUnavailableAfterTenSecondsAndDropsThePage) {
    QTemporaryDir folder;
    // The added script runs last, when window.tolvaMermaid is already set, and wraps it: the
    // source "silent" gets a promise that never settles, and any other source goes on to the real
    // function.
    Rig rig(MermaidWebPage::bundledScripts()
            << writeScript(folder, "silent.js",
                           "const draw = window.tolvaMermaid;\n"
                           "window.tolvaMermaid = (source, ...rest) =>\n"
                           "  source === 'silent' ? new Promise(() => {}) : draw(source, ...rest);\n"));
    // Loads the page first, so that the silent call runs against the ten seconds of a call and not
    // the fifteen of a load.
    ASSERT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(1), Kind::light))));
    const QFuture<Outcome> silent = rig.renderer.render(QStringLiteral("silent"), Kind::light);
    const QFuture<Outcome> queued = rig.renderer.render(flowchart(2), Kind::light);
    rig.executor.advance(9s);
    // Gives the page real time in which an early answer could arrive, while the fake clock stands
    // at 9 s.
    QTest::qWait(100);
    EXPECT_FALSE(silent.isFinished());
    rig.executor.advance(1s);
    EXPECT_EQ(failureOf(waitFor(silent)).reason, Failure::Reason::unavailable);
    EXPECT_FALSE(rig.renderer.cachedDiagram(QStringLiteral("silent"), Kind::light));
    // The render queued behind it goes on, in a new page.
    EXPECT_TRUE(isDiagram(waitFor(queued)));
    // One page for the first drawing and one for the queued render. The clock stands still after
    // the tenth second, so the second page cannot run into a limit of its own.
    EXPECT_EQ(rig.page.pagesMade(), 2);
}

TEST(MermaidWebPage, APageThatNeverLoadsIsUnavailableAfterFifteenSeconds) {
    QTemporaryDir folder;
    // The endless loop never gives control back to the page, so the load does not end and the
    // diagram call is not reached.
    Rig rig(MermaidWebPage::bundledScripts() << writeScript(folder, "stuck.js", "for (;;) {}\n"));
    const QFuture<Outcome> stuck = rig.renderer.render(flowchart(1), Kind::light);
    // The limit is measured on the fake clock, so the fifteen seconds cost no real waiting and
    // fall exactly at 14 + 1.
    rig.executor.advance(14s);
    EXPECT_TRUE(rig.page.hasPage());
    rig.executor.advance(1s);
    EXPECT_EQ(failureOf(waitFor(stuck)).reason, Failure::Reason::unavailable);
    EXPECT_FALSE(rig.page.hasPage());
    EXPECT_TRUE(rig.renderer.order().empty());
}

// Counts every connection a page might make to it.
struct Listener {
    Listener() {
        // No port is given, so the system picks a free one; url() asks the server for it and is
        // useful only once this has succeeded.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        // The lambda keeps this, so a Listener must stay where it was made.
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                socket->deleteLater();
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(path);
    }
    QTcpServer server;
    // A bare connection counts, even when no request follows it.
    int connections = 0;
};

TEST(MermaidWebPage, ThePageReachesNoNetworkNoFileNoWindowAndNoOtherPage) {
    // Declared before the Rig, so the server is still listening for as long as the page exists.
    Listener listener;
    QTemporaryDir folder;
    // Tries everything a page might, then reports what got through.
    const QByteArray probe = QStringLiteral("const draw = window.tolvaMermaid;\n"
                                            "window.tolvaMermaid = async (source, ...rest) => {\n"
                                            "  if (source !== 'probe') return draw(source, ...rest);\n"
                                            "  const got = [];\n"
                                            "  for (const url of ['%1', 'file:///etc/hostname']) {\n"
                                            "    try { await fetch(url); got.push('fetch ' + url); } catch (e) {}\n"
                                            "    await new Promise((done) => { const image = new Image(); image.onload "
                                            "= () => { got.push('image ' + url); done(); };\n"
                                            "      image.onerror = done; image.src = url; });\n"
                                            "  }\n"
                                            "  if (window.open('%2')) got.push('window');\n"
                                            "  location.href = '%3';\n"
                                            "  throw new Error('got: ' + got.join(', '));\n"
                                            "};\n")
                                 .arg(listener.url("fetch"), listener.url("open"), listener.url("navigate"))
                                 .toUtf8();
    Rig rig(MermaidWebPage::bundledScripts() << writeScript(folder, "probe.js", probe));
    // The probe always ends by throwing, so its list comes back as the failure's message. With
    // nothing on the list the text is "got: ", which arrives shortened to "got".
    EXPECT_EQ(failureOf(waitFor(rig.renderer.render(QStringLiteral("probe"), Kind::light))).message, "got");
    // Diagram text that asks for more than strict drawing allows.
    const QString texts[] = {
        QStringLiteral(
            "%%{init: {\"securityLevel\": \"loose\"}}%%\ngraph TD\n  A[\"<img src='%1'>\"] --> B\n  click A \"%2\"")
            .arg(listener.url("label"), listener.url("click")),
        QStringLiteral("graph TD\n  A --> B\n  click A href \"javascript:location='%1'\"").arg(listener.url("script")),
    };
    // Whether these texts draw or fail does not matter here, only that neither makes a connection.
    for (const QString& text : texts) waitFor(rig.renderer.render(text, Kind::light));
    // The navigation was refused: the page that drew before draws again.
    EXPECT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(1), Kind::light))));
    EXPECT_EQ(rig.page.pagesMade(), 1);
    // Runs the event loop a little longer, so that a connection made late is still counted.
    QTest::qWait(200);
    EXPECT_EQ(listener.connections, 0);
}

TEST(MermaidWebPage, OddDiagramTextNeverBreaksThePage) {
    Rig rig;
    const QString texts[] = {
        QString(),
        QStringLiteral("   \n\t"),
        QString(QChar(0)) + QStringLiteral("graph TD; A-->B"),
        QStringLiteral("graph TD; A[\"\u00e9\u6f22\u5b57 \U0001F600 \u202e\"]-->B"),
        QStringLiteral("graph TD;") + QStringLiteral(" A-->B;").repeated(5000),
        QStringLiteral("graph TD; A-->B\n</script><script>throw 1</script>"),
        QStringLiteral("`); throw new Error('escaped'); (`"),
    };
    // Either outcome will do, but a failure must be the text's own fault: unavailable would mean
    // that the page was lost or its reply could not be read.
    for (const QString& text : texts) {
        const Outcome outcome = waitFor(rig.renderer.render(text, Kind::dark));
        if (const auto* failure = std::get_if<Failure>(&outcome)) {
            EXPECT_EQ(failure->reason, Failure::Reason::invalid) << text.left(80).toStdString();
        }
    }
    EXPECT_TRUE(isDiagram(waitFor(rig.renderer.render(flowchart(1), Kind::light))));
    // Still the first page, so none of the texts cost it its life. The clock was not moved, so a
    // slow drawing such as the 5000 edges could not reach the call limit either.
    EXPECT_EQ(rig.page.pagesMade(), 1);
}

TEST(MermaidWebPage, RepliesOfTheWrongShapeAreUnavailable) {
    // 4 x 2 pixels for a stated size of 2 x 1 points, so the scale of the good reply must come out
    // as 4 / 2 = 2.
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    // The buffer is not opened here; saving an image opens a closed device for writing.
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    const QString base64 = QString::fromLatin1(png.toBase64());
    const QJsonObject good{{"png", base64}, {"width", 2}, {"height", 1}};
    // Changes one field of the good reply, so each bad reply made with it is wrong in just one
    // way.
    const auto with = [&](const char* name, const QJsonValue& value) {
        QJsonObject reply = good;
        reply.insert(QLatin1String(name), value);
        return reply;
    };
    // The line break inside the base64 matters because Qt's default decoding skips such
    // characters; the reply must be refused rather than repaired. The next entry is proper base64
    // whose bytes are no image.
    const QJsonObject bad[] = {
        {},
        with("png", "data:image/png;base64," + base64),
        with("png", base64.left(20) + "\n" + base64.mid(20)),
        with("png", QString::fromLatin1(QByteArray("not a picture").toBase64())),
        with("png", 7),
        with("width", "2"),
        with("height", QJsonValue()),
    };
    for (const QJsonObject& reply : bad)
        EXPECT_EQ(failureOf(MermaidWebPage::decode(reply)).reason, Failure::Reason::unavailable)
            << QJsonDocument(reply).toJson().left(80).toStdString();
    // Shows that the refusals above come from the changed fields, since the unchanged reply is
    // accepted.
    const Outcome decoded = MermaidWebPage::decode(good);
    ASSERT_TRUE(isDiagram(decoded));
    EXPECT_EQ(std::get<Diagram>(decoded).size, QSizeF(2, 1));
    EXPECT_DOUBLE_EQ(std::get<Diagram>(decoded).imageScale(), 2);
}

TEST(MermaidWebPage, AMessageWithADiagramIsDrawn) {
    Rig rig;
    // Declared after the Rig, so the chat and the blocks inside it are destroyed before the
    // renderer they draw with.
    QWidget chat;
    ASSERT_TRUE(applyBuiltInTheme(chat, "Default Dark"));
    ChatDiagramEnvironment::setRenderer(chat, &rig.renderer);
    auto* view = new ChatMarkdownView(
        "The flow of a render:\n\n```mermaid\ngraph LR\n  Ask --> Cache{Stored?}\n  Cache -->|yes| Show\n"
        "  Cache -->|no| Page --> Show\n```\n\nAnd one that does not parse:\n\n```mermaid\ngraph TD; A-->\n```",
        &chat);
    fitInWindow(chat, *view, 560);
    chat.show();
    // The checks below take the blocks in the order of the text: the valid flow first, the broken
    // graph second.
    const auto blocks = view->findChildren<ChatMermaidBlock*>();
    ASSERT_EQ(blocks.size(), 2);
    ASSERT_TRUE(Testing::eventually([&] { return blocks[0]->shownOutcome() && blocks[1]->shownOutcome(); }));
    EXPECT_TRUE(isDiagram(*blocks[0]->shownOutcome()));
    EXPECT_EQ(blocks[0]->accessibleName(), "Mermaid Diagram");
    EXPECT_EQ(failureOf(*blocks[1]->shownOutcome()).reason, Failure::Reason::invalid);
    // The outcomes arrived after the first fit and can change the blocks' heights. Layout requests
    // are posted events, so they are delivered now and the view is fitted again before the picture
    // is taken.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    fitInWindow(chat, *view, 560);
    snapWidget(chat, "chat diagram");
}

}  // namespace
