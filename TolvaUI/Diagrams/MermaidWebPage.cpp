/*
 * Draws Mermaid diagrams to images in a web page, one job at a time. draw() queues a job and
 * returns its future; next() makes it current and calls the loaded page, or makes one and leaves
 * the calling to loaded(). The reply comes through Replies to answered(), and finish() settles the
 * job, good or bad, and posts next(). A deadline runs over loading and over each call, and calls_
 * tells the awaited reply from late ones. The page is kept between jobs until it has been idle.
 */
#include "TolvaUI/Diagrams/MermaidWebPage.h"

#include "TolvaUI/ModuleBundle.h"
#include "TolvaUI/Pictures/PictureData.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <unistd.h>

using Outcome = MermaidRenderer::Outcome;
using Failure = MermaidRenderer::Failure;

namespace {

const Outcome unavailable = Failure{Failure::Reason::unavailable, {}};

// The diagram text is untrusted: the page loads itself and nothing else, ever.
class SealedPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // setHtml() loads its text as a data: URL, so the first main-frame data: navigation is the
        // page itself. Later ones are refused, data: or not.
        if (navigated_ || !isMainFrame || url.scheme() != u"data") return false;
        navigated_ = true;
        return true;
    }

private:
    bool navigated_ = false;
};

class DataOnly final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        // Covers requests that are no navigation, such as images and fonts: an https image is
        // blocked, a data: one passes.
        info.block(info.requestUrl().scheme() != u"data");
    }
};

std::optional<QString> readScript(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// What the page may call: it hands over the outcome of a call, and nothing else.
class MermaidWebPage::Replies final : public QObject {
    Q_OBJECT
public:
    Replies(MermaidWebPage& owner, QObject* parent) : QObject(parent), owner_(&owner) {}
    Q_INVOKABLE void answer(int call, const QJsonObject& reply) {
        if (owner_) owner_->answered(call, reply);
    }

private:
    // A released channel, with this object in it, lives until the event loop deletes it, so the
    // owner can be gone first.
    QPointer<MermaidWebPage> owner_;
};

MermaidWebPage::MermaidWebPage(QStringList scriptPaths, Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), scriptPaths_(std::move(scriptPaths)), executor_(executor) {}

MermaidWebPage::~MermaidWebPage() {
    deadline_.cancel();
    idle_.cancel();
    // The page goes before its channel and its profile.
    delete page_;
    delete channel_;
    delete profile_;
}

MermaidRenderer& MermaidWebPage::sharedRenderer() {
    // Made at the first call, which needs the application object to exist already: it becomes the
    // parent of both.
    static MermaidRenderer* renderer = [] {
        auto* page = new MermaidWebPage(bundledScripts(), Platform::MainExecutor::main(), QCoreApplication::instance());
        return new MermaidRenderer([page](const QString& source, bool dark) { return page->draw(source, dark); },
                                   QCoreApplication::instance());
    }();
    return *renderer;
}

QStringList MermaidWebPage::bundledScripts() {
    return {ModuleBundle::resourcePath(QStringLiteral("diagrams/mermaid.min.js")),
            ModuleBundle::resourcePath(QStringLiteral("diagrams/mermaid-render.js"))};
}

const QString& MermaidWebPage::pageText() {
    static const QString text = QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
        "content=\"default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval'; style-src 'unsafe-inline'; "
        "img-src data:; font-src data:\"></head><body></body></html>");
    return text;
}

Outcome MermaidWebPage::decode(const QJsonObject& reply) {
    const QJsonValue png = reply.value(u"png");
    if (!png.isString()) return unavailable;
    // With this option one bad character fails the whole decoding instead of being skipped.
    const auto bytes =
        QByteArray::fromBase64Encoding(png.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return unavailable;
    // Qt's allocation limit stays: an image too large to decode is unavailable.
    const QImage image = PictureData::decode(*bytes);
    if (image.isNull()) return unavailable;
    const QJsonValue width = reply.value(u"width");
    const QJsonValue height = reply.value(u"height");
    if (!width.isDouble() || !height.isDouble()) return unavailable;
    return MermaidRenderer::Diagram{image, QSizeF(width.toDouble(), height.toDouble())};
}

QFuture<Outcome> MermaidWebPage::draw(const QString& source, bool dark) {
    auto job = std::make_shared<Job>();
    job->source = source;
    job->dark = dark;
    job->promise.start();
    // Taken before next(), which can settle the job within this very call when a script can't be
    // read; by then the job has also been moved into the queue.
    QFuture<Outcome> future = job->promise.future();
    queue_.push_back(std::move(job));
    next();
    return future;
}

qint64 MermaidWebPage::renderProcessPid() const { return page_ ? page_->renderProcessPid() : 0; }

void MermaidWebPage::next() {
    if (current_ || queue_.empty()) return;
    current_ = std::move(queue_.front());
    queue_.pop_front();
    idle_.cancel();
    if (pageReady_)
        call();
    else
        makePage();
}

void MermaidWebPage::makePage() {
    // Every script is read before anything is made, so an unreadable file ends the job with no
    // half-built page to take down.
    QStringList scripts;
    for (const QString& path : QStringList{QStringLiteral(":/qtwebchannel/qwebchannel.js")} + scriptPaths_) {
        const auto script = readScript(path);
        if (!script) return finish(unavailable);
        scripts.append(*script);
    }
    // The engine's sandbox refuses to start as root; everyone else keeps it.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ++pagesMade_;
    // Without parents: each goes when this page says, the page before its profile.
    profile_ = new QWebEngineProfile;  // off the record: no storage name
    profile_->setHttpCacheType(QWebEngineProfile::NoCache);
    profile_->setUrlRequestInterceptor(new DataOnly(profile_));
    QWebEngineSettings* settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page_ = new SealedPage(profile_);
    for (qsizetype index = 0; index < scripts.size(); ++index) {
        QWebEngineScript script;
        script.setName(QStringLiteral("tolva-diagram-%1").arg(index));
        script.setSourceCode(scripts[index]);
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        // The same world as the channel and the code run by call(): what a script puts on window
        // can't be seen from another world.
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        page_->scripts().insert(script);
    }
    channel_ = new QWebChannel;
    channel_->registerObject(QStringLiteral("replies"), new Replies(*this, channel_));
    page_->setWebChannel(channel_, QWebEngineScript::MainWorld);
    connect(page_, &QWebEnginePage::loadFinished, this, &MermaidWebPage::loaded);
    // The process can also end between jobs. Then finish() must not run, since it uses the current
    // job; dropping the page is enough, and the next job makes a new one.
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        release();
        if (current_) finish(unavailable);
    });
    // release() comes first, so the job after this one finds pageReady_ false and gets a fresh
    // page.
    deadline_ = executor_.schedule(loadLimit, [this] {
        release();
        finish(unavailable);
    });
    page_->setHtml(pageText());
}

void MermaidWebPage::loaded(bool ok) {
    if (pageReady_ || !current_) return;
    deadline_.cancel();
    if (!ok) {
        release();
        return finish(unavailable);
    }
    pageReady_ = true;
    call();
}

void MermaidWebPage::call() {
    const int number = ++calls_;
    deadline_ = executor_.schedule(callLimit, [this] {
        release();
        finish(unavailable);
    });
    // JSON keeps the text's quotes and line breaks inside one string: source "a" drawn dark
    // becomes ["a",true,...], spread into three arguments. It is put in after the number, so a %1
    // within the text isn't taken for a place marker.
    const QJsonArray arguments{current_->source, current_->dark, scale};
    const QString body = QStringLiteral("window.tolvaAnswer(%1, () => window.tolvaMermaid(...%2))")
                             .arg(number)
                             .arg(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    // The page answers through the channel; anything but true here means it never took the call.
    page_->runJavaScript(body, QWebEngineScript::MainWorld, [self = QPointer(this), number](const QVariant& taken) {
        // An answer that came before this callback has already made finish() raise calls_, so the
        // number no longer fits and the job isn't settled twice. Unlike after a deadline, the page
        // is kept.
        if (self && number == self->calls_ && self->current_ && taken != QVariant(true)) self->finish(unavailable);
    });
}

void MermaidWebPage::answered(int call, const QJsonObject& reply) {
    // If a call has number 5, finish() makes calls_ 6 and the next call gets 7, so a late answer
    // to 5 fits neither.
    if (call != calls_ || !current_) return;
    const QJsonValue exception = reply.value(u"exception");
    if (exception.isString())
        return finish(Failure{Failure::Reason::invalid, MermaidRenderer::failureMessage(exception.toString())});
    const QJsonValue value = reply.value(u"value");
    finish(value.isObject() ? decode(value.toObject()) : unavailable);
}

void MermaidWebPage::finish(const Outcome& outcome) {
    deadline_.cancel();
    ++calls_;  // a late answer to this call finds another number
    const std::shared_ptr<Job> job = std::move(current_);
    current_.reset();
    job->promise.addResult(outcome);
    job->promise.finish();
    // Set after each job, even with more waiting; next() cancels it when it takes one.
    idle_ = executor_.schedule(idleRelease, [this] { release(); });
    // Not inside the page's own signal, which may be the one that ended this call.
    QMetaObject::invokeMethod(this, &MermaidWebPage::next, Qt::QueuedConnection);
}

// Leaves current_ alone, so a caller with a job under way must finish it as well. Without a page
// it only clears the flag.
void MermaidWebPage::release() {
    pageReady_ = false;
    if (!page_) return;
    // The old page lives on until the event loop deletes it; cut off here, its late signals can't
    // pass for those of a page made meanwhile.
    page_->disconnect(this);
    // Deleted in this order once control is back in the event loop: the page before its profile.
    page_->deleteLater();
    channel_->deleteLater();
    profile_->deleteLater();
    page_ = nullptr;
    channel_ = nullptr;
    profile_ = nullptr;
}

#include "MermaidWebPage.moc"
