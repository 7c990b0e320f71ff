// The card catalogue and the knob and key bindings.
#include "publishing/PagePublisher.h"

namespace {

const QString kAppCardPrefix = QStringLiteral("APP:");
const QString kCompanionPackagePrefix = QStringLiteral("nl.tavelmoor.quillmor.");

// A PC-control gesture of the knob or key module: the bar posts {"quillmor": command}.
QJsonObject bindingGestureCommand(const QString &label, const QString &command)
{
    const QJsonObject value{{QStringLiteral("id"), QStringLiteral("1")},
                            {QStringLiteral("value"), QJsonObject{{QStringLiteral("output"), 10},
                                                                  {QStringLiteral("payload"), QJsonObject{{QStringLiteral("quillmor"), command}}}}}};
    const QJsonObject action{{QStringLiteral("type"), QStringLiteral("PC_CONTROL")},
                             {QStringLiteral("id"), QStringLiteral("1")},
                             {QStringLiteral("name"), label},
                             {QStringLiteral("values"), QJsonArray{value}}};
    return QJsonObject{{QStringLiteral("show"), false},
                       {QStringLiteral("name"), label},
                       {QStringLiteral("icon"), QString()},
                       {QStringLiteral("actions"), QJsonArray{action}}};
}

QJsonObject bindingKey(int keyCode, const QString &gesture, const QJsonObject &what)
{
    return QJsonObject{{QStringLiteral("keyCode"), keyCode}, {gesture, what}};
}

std::optional<AttachedModule> firstModuleOfType(const QList<AttachedModule> &modules, const QString &type)
{
    for (const AttachedModule &module : modules) {
        if (module.type == type)
            return module;
    }
    return std::nullopt;
}

} // namespace

std::optional<PagePublisher::CoreCard> PagePublisher::coreCard(const QString &id) const
{
    return coreCard(id, barApps());
}

std::optional<PagePublisher::CoreCard> PagePublisher::coreCard(const QString &id, const AppList &apps)
{
    if (std::optional<CoreCard> builtIn = AppSettings::coreCard(id))
        return builtIn;
    if (!id.startsWith(kAppCardPrefix))
        return std::nullopt;
    const QString package = id.mid(kAppCardPrefix.size());
    const DiveVezSession::AppInfo *app = appWithPackage(apps, package);
    CoreCard card;
    card.id = id;
    card.title = app ? app->appName : package;
    card.needsMac = package.startsWith(kCompanionPackagePrefix);
    card.icon = QStringLiteral("app.badge");
    card.note = card.needsMac
        ? QStringLiteral("Opens ") + card.title + QStringLiteral(" on the bar: a page served by this computer, so it needs Quillmor running.")
        : QStringLiteral("Opens ") + card.title + QStringLiteral(" on the bar when tapped.");
    if (app)
        card.imageURL = appIconUrl(app->iconUrl);
    return card;
}

const DiveVezSession::AppInfo *PagePublisher::appWithPackage(const AppList &apps, const QString &package)
{
    const auto found = std::find_if(apps.cbegin(), apps.cend(), [&package](const DiveVezSession::AppInfo &app) { return app.packageName == package; });
    return found == apps.cend() ? nullptr : &*found;
}

QList<PagePublisher::CoreCard> PagePublisher::appCards() const
{
    return appCards(barApps());
}

QList<PagePublisher::CoreCard> PagePublisher::appCards(const AppList &apps)
{
    QList<CoreCard> cards;
    for (const DiveVezSession::AppInfo &app : apps) {
        if (!app.allowProfile || app.isScreensaver)
            continue;
        if (std::optional<CoreCard> card = coreCard(kAppCardPrefix + app.packageName, apps))
            cards.append(*card);
    }
    return cards;
}

std::optional<QUrl> PagePublisher::appIconUrl(const std::optional<QString> &iconUrl)
{
    if (!iconUrl || iconUrl->isEmpty() || iconUrl->size() > maxIconUrlChars)
        return std::nullopt;
    const QUrl url(*iconUrl, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

QJsonArray PagePublisher::moduleBindings() const
{
    return moduleBindings(modules());
}

QJsonArray PagePublisher::moduleBindings(const QList<AttachedModule> &modules)
{
    QJsonArray bindings;
    if (const std::optional<AttachedModule> knob = firstModuleOfType(modules, QStringLiteral("KNOB_KEY"))) {
        const QJsonObject turn{{QStringLiteral("id"), QStringLiteral("pc:volume")}, {QStringLiteral("type"), QStringLiteral("PC_VOLUME")}};
        const QJsonObject config{
            {QStringLiteral("button"), bindingKey(0, QStringLiteral("singleClick"),
                                                  bindingGestureCommand(QStringLiteral("Play / pause"), QStringLiteral("music.playpause")))},
            {QStringLiteral("clockwise"), turn},
            {QStringLiteral("counterclockwise"), turn},
        };
        bindings.append(QJsonObject{{QStringLiteral("productId"), knob->type}, {QStringLiteral("serialNo"), knob->serial}, {QStringLiteral("config"), config}});
    }
    if (const std::optional<AttachedModule> sense = firstModuleOfType(modules, QStringLiteral("SENSE_CUBE")))
        bindings.append(QJsonObject{{QStringLiteral("productId"), sense->type}, {QStringLiteral("serialNo"), sense->serial}, {QStringLiteral("config"), QJsonArray()}});
    if (const std::optional<AttachedModule> dot = firstModuleOfType(modules, QStringLiteral("DOT_KEY"))) {
        const QJsonObject standardPage{{QStringLiteral("show"), false},
                                       {QStringLiteral("name"), QStringLiteral("Standard page")},
                                       {QStringLiteral("icon"), QString()},
                                       {QStringLiteral("actions"), QJsonArray{QJsonObject{
                                            {QStringLiteral("type"), QStringLiteral("CHANGE_PROFILE")},
                                            {QStringLiteral("id"), QStringLiteral("profile")},
                                            {QStringLiteral("name"), QStringLiteral("Standard page")},
                                            {QStringLiteral("values"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                                                                              {QStringLiteral("value"), QStringLiteral("default")}}}},
                                        }}}};
        const QJsonArray keys{
            bindingKey(2, QStringLiteral("singleClick"), bindingGestureCommand(QStringLiteral("Previous"), QStringLiteral("previous"))),
            bindingKey(1, QStringLiteral("singleClick"), bindingGestureCommand(QStringLiteral("Next"), QStringLiteral("next"))),
            bindingKey(0, QStringLiteral("longPress"), standardPage),
        };
        bindings.append(QJsonObject{{QStringLiteral("productId"), dot->type}, {QStringLiteral("serialNo"), dot->serial}, {QStringLiteral("config"), keys}});
    }
    return bindings;
}

std::optional<QString> PagePublisher::senseCubeId() const
{
    const std::optional<AttachedModule> sense = firstModuleOfType(modules(), QStringLiteral("SENSE_CUBE"));
    if (!sense || sense->deviceId.isEmpty())
        return std::nullopt;
    return sense->deviceId;
}
