// PC control from the bar: the application's own commands bound to the knob and keys, and
// the vendor's standard actions, of which only opening a web page is done, and only once the
// user agrees. Everything runs on the main thread.
#include "core/AppModel.h"

#include "core/LogText.h"
#include "core/MacAudio.h"
#include "core/PushRouter.h"
#include "platform/AppleMusic.h"
#include "cube/CubeArea.h"
#include "foundation/TextCut.h"
#include "foundation/WireLog.h"
#include "publishing/PagePublisher.h"

#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {

// The longest address shown in the question; the whole one is opened.
constexpr qsizetype shownAddressLength = 300;

QString sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    std::sort(keys.begin(), keys.end());
    return keys.join(u',');
}

// A web address the bar may ask for: http or https with a host.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

void runVendorAction(AppModel &model, const QJsonObject &payload)
{
    const QString action = payload.value(QLatin1String("action")).toString();
    const QJsonObject params = payload.value(QLatin1String("params")).toObject();
    if (action == u"openBrowser") {
        const QJsonValue address = params.value(QLatin1String("url"));
        const QUrl url = address.isString() ? QUrl(address.toString(), QUrl::StrictMode) : QUrl();
        if (isWebAddress(url))
            model.confirmOpenBrowser(url);
        else
            model.say(QStringLiteral("DiveVez asked to open a link that is not http(s) — ignored."));
        return;
    }
    if (action == u"openFile" || action == u"startApp" || action == u"inputText" || action == u"execCmd") {
        model.say(QStringLiteral("DiveVez requested “") + action
                  + QStringLiteral("” — not executed (Quillmor does not open files, start apps, type or run commands on the bar's behalf)."));
        // The parameters' names only: their values may hold anything.
        WireLog::shared().event(QStringLiteral("PC_CONTROL ") + action + QStringLiteral(" refused (params: ")
                                + LogText::oneLine(sortedKeys(params)) + QStringLiteral(")"));
        return;
    }
    model.say(QStringLiteral("DiveVez sent PC_CONTROL ") + sortedKeys(payload) + QStringLiteral(" — ignored."));
}

} // namespace

void AppModel::registerPCControl()
{
    PushRouter &router = pushRouter();
    // Whatever the command does, the push is answered with its type alone.
    router.registerPush(QStringLiteral("PC_CONTROL"), PushRouter::Thread::main, [this](const PushRouter::Payload &payload) {
        handlePCControl(payload);
        return QJsonValue(QJsonValue::Null);
    });

    // The application's own commands, bound to the bar's knob and keys with its page.
    const auto command = [&router](const char *name, std::function<void()> run) {
        router.registerCommand(QString::fromLatin1(name), [run = std::move(run)](const QJsonObject &) { run(); });
    };
    const auto runScript = [this](const QString &script) { return [this, script] { m_env.runMusicScript(script); }; };
    command("music.playpause", runScript(AppleMusic::playPauseScript));
    command("music.next", runScript(AppleMusic::nextTrackScript));
    command("music.previous", runScript(AppleMusic::previousTrackScript));
    command("mute", [this] { audio().toggleMute(); });
}

void AppModel::handlePCControl(const std::optional<QJsonValue> &payload)
{
    if (!payload || !payload->isObject())
        return;
    const QJsonObject object = payload->toObject();
    if (const QJsonValue own = object.value(QLatin1String("quillmor")); own.isString()) {
        const QString name = own.toString();
        if (!pushRouter().runCommand(name, object))
            say(QStringLiteral("DiveVez asked for unknown Quillmor command “") + name + QStringLiteral("”."));
    } else {
        runVendorAction(*this, object);
    }
}

void AppModel::confirmOpenBrowser(const QUrl &url)
{
    const QString encodedHost = url.host(QUrl::FullyEncoded);
    const QString host = encodedHost.isEmpty() ? QStringLiteral("?") : encodedHost;
    const QString full = url.toString(QUrl::FullyEncoded);
    if (m_browserRequestPending) {
        say(QStringLiteral("DiveVez asked to open ") + host + QStringLiteral(" while another request is still open — ignored."));
        return;
    }
    setBrowserRequestPending(full);
    say(QStringLiteral("DiveVez wants to open ") + host + QStringLiteral(" — waiting for your answer."));

    const std::optional<Store::PairedDiveVez> bar = selectedDiveVez();
    const QString head = TextCut::first(full, shownAddressLength);
    const QString shown = head.size() < full.size() ? head + QStringLiteral("…") : full;
    const QString informative = QStringLiteral("The bar ") + (bar ? bar->name : QString()) + QStringLiteral(" asks this computer to open\n\n") + host
        + u'\n' + shown + QStringLiteral("\n\nOnly open it if you expect it (an app card on the bar you tapped, for instance).");

    QPointer<AppModel> self(this);
    auto answer = [self, url, host](bool open) {
        if (!self)
            return;
        self->setBrowserRequestPending(std::nullopt);
        if (open) {
            self->m_env.openUrl(url);
            self->say(QStringLiteral("Opened ") + host + QStringLiteral(" (from the DiveVez)."));
        } else {
            self->say(QStringLiteral("Did not open ") + host + QStringLiteral(" (from the DiveVez)."));
        }
    };
    const QString message = QStringLiteral("Open a web page the DiveVez asked for?");
    m_env.confirmBrowser(message, informative, std::move(answer));
}
