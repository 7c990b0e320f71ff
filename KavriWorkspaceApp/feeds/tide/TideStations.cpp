#include "feeds/tide/TideStations.h"

#include "feeds/ConfigFilesNotifier.h"
#include "foundation/Store.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <optional>

Q_LOGGING_CATEGORY(lcTide, "quillmor.tide")

namespace {
// The whole list, or nothing when any element lacks a key or has one of the wrong type.
std::optional<QList<TideStation>> decodeTideFile(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue stations = document.object().value(QLatin1String("stations"));
    if (!stations.isArray())
        return std::nullopt;
    QList<TideStation> list;
    for (const QJsonValue &element : stations.toArray()) {
        const QJsonObject object = element.toObject();
        const QJsonValue code = object.value(QLatin1String("code"));
        const QJsonValue name = object.value(QLatin1String("name"));
        const QJsonValue tide = object.value(QLatin1String("tide"));
        if (!element.isObject() || !code.isString() || !name.isString() || !tide.isBool())
            return std::nullopt;
        list.append({code.toString(), name.toString(), tide.toBool()});
    }
    return list;
}
} // namespace

namespace TideStations {

QString fileURL()
{
    return Store::defaultFolder() + QStringLiteral("/tide.json");
}

const QList<TideStation> &defaults()
{
    static const QList<TideStation> list{
        {QStringLiteral("hoekvanholland"), QStringLiteral("Hoek van Holland"), true},
        {QStringLiteral("rotterdam.nieuwemaas.boerengat"), QStringLiteral("Rotterdam, Nieuwe Maas, Boerengat"), true},
        {QStringLiteral("nijmegen.waal"), QStringLiteral("Nijmegen, Waal"), false},
    };
    return list;
}

QList<TideStation> load(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return defaults();
    const std::optional<QList<TideStation>> decoded = decodeTideFile(in.readAll());
    if (!decoded)
        return defaults();
    static const QRegularExpression codePattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9._-]{2,80}")));
    QList<TideStation> kept;
    for (const TideStation &station : *decoded) {
        if (codePattern.match(station.code).hasMatch())
            kept.append(station);
        if (kept.size() == maxStations)
            break;
    }
    return kept.isEmpty() ? defaults() : kept;
}

std::optional<QString> save(const QList<TideStation> &stations, const QString &file)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return QStringLiteral("The folder of %1 could not be made.").arg(QFileInfo(file).fileName());
    QFile current(file);
    if (current.open(QIODevice::ReadOnly) && !decodeTideFile(current.readAll()))
        Store::setAside(file, lcTide());
    current.close();
    QJsonArray list;
    for (const TideStation &station : stations.first(std::min(stations.size(), maxStations)))
        list.append(QJsonObject{{QStringLiteral("code"), station.code},
                                {QStringLiteral("name"), station.name},
                                {QStringLiteral("tide"), station.tide}});
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    out.write(QJsonDocument(QJsonObject{{QStringLiteral("stations"), list}}).toJson(QJsonDocument::Indented));
    if (!out.commit())
        return out.errorString();
    Q_EMIT ConfigFilesNotifier::shared().changed();
    return std::nullopt;
}

QJsonObject configSection(const QString &file)
{
    QJsonArray stations;
    for (const TideStation &station : load(file))
        stations.append(QJsonObject{{QStringLiteral("code"), station.code},
                                    {QStringLiteral("name"), station.name},
                                    {QStringLiteral("tide"), station.tide}});
    return {{QStringLiteral("stations"), stations}};
}

} // namespace TideStations
