#include "feeds/haven/HavenPlace.h"

#include "foundation/Json.h"
#include "foundation/Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcHaven, "quillmor.haven")

namespace {
const QString kHavenFileName = QStringLiteral("haven.json");

// A list of numbers; none when the value is not a list or holds anything but numbers.
std::optional<QList<double>> havenNumbers(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<double> out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isDouble())
            return std::nullopt;
        out.append(element.toDouble());
    }
    return out;
}

std::optional<QStringList> havenStrings(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        out.append(element.toString());
    }
    return out;
}

QJsonArray havenArray(const QList<double> &numbers)
{
    QJsonArray out;
    for (const double number : numbers)
        out.append(number);
    return out;
}

QString havenFolder(const QString &folder)
{
    return folder.isEmpty() ? Store::defaultFolder() : folder;
}
} // namespace

bool HavenPlace::isValid() const
{
    return area.size() == 4 && (!approach || approach->size() == 4) && !id.isEmpty();
}

QJsonObject HavenPlace::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("kind"), kind},
                       {QStringLiteral("area"), havenArray(area)},
                       {QStringLiteral("match"), QJsonArray::fromStringList(match)}};
    if (approach)
        object.insert(QStringLiteral("approach"), havenArray(*approach));
    if (minLength)
        object.insert(QStringLiteral("minLength"), *minLength);
    return object;
}

HavenPlace::Decoded HavenPlace::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return {std::nullopt, QStringLiteral("is not an object")};
    const QJsonObject object = value.toObject();
    HavenPlace place;
    for (const auto &[key, target] : {std::pair{"id", &place.id}, std::pair{"name", &place.name}, std::pair{"kind", &place.kind}}) {
        const QJsonValue member = object.value(QLatin1String(key));
        if (!member.isString())
            return {std::nullopt, QStringLiteral("has no text \"%1\"").arg(QLatin1String(key))};
        *target = member.toString();
    }
    const std::optional<QList<double>> area = havenNumbers(object.value(QLatin1String("area")));
    if (!area)
        return {std::nullopt, QStringLiteral("has no list of numbers \"area\"")};
    place.area = *area;
    const std::optional<QStringList> match = havenStrings(object.value(QLatin1String("match")));
    if (!match)
        return {std::nullopt, QStringLiteral("has no list of words \"match\"")};
    place.match = *match;
    const QJsonValue approach = object.value(QLatin1String("approach"));
    if (!approach.isUndefined() && !approach.isNull()) {
        place.approach = havenNumbers(approach);
        if (!place.approach)
            return {std::nullopt, QStringLiteral("has an \"approach\" that is not a list of numbers")};
    }
    const QJsonValue minLength = object.value(QLatin1String("minLength"));
    if (!minLength.isUndefined() && !minLength.isNull()) {
        place.minLength = minLength.isDouble() ? Json::toInt64(minLength) : std::nullopt;
        if (!place.minLength)
            return {std::nullopt, QStringLiteral("has a \"minLength\" that is not a whole number")};
    }
    return {place, QString()};
}

namespace HavenPlaces {

const QList<HavenPlace> &defaults()
{
    static const QList<HavenPlace> places{HavenPlace{QStringLiteral("rotterdam"),
                                                     QStringLiteral("Rotterdam"),
                                                     QStringLiteral("port"),
                                                     {51.84, 52.05, 3.9, 4.6},
                                                     QList<double>{51.8, 52.2, 3.3, 3.9},
                                                     {QStringLiteral("RTM"), QStringLiteral("ROTTERDAM")},
                                                     200}};
    return places;
}

QString path(const QString &folder)
{
    return havenFolder(folder) + QLatin1Char('/') + kHavenFileName;
}

Loaded load(const QString &folder)
{
    QFile file(path(folder));
    if (!file.open(QIODevice::ReadOnly))
        return {defaults(), false, std::nullopt};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {defaults(), false, std::nullopt};
    const auto rejected = [](const QString &why) { return Loaded{defaults(), true, QStringLiteral("haven.json: ") + why}; };

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return rejected(QStringLiteral("%1 at byte %2.").arg(parseError.errorString()).arg(parseError.offset));
    if (!document.isObject())
        return rejected(QStringLiteral("the file does not hold a JSON object."));
    const QJsonValue list = document.object().value(QLatin1String("places"));
    if (!list.isArray())
        return rejected(QStringLiteral("the list \"places\" is missing."));
    QList<HavenPlace> decoded;
    const QJsonArray array = list.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const HavenPlace::Decoded one = HavenPlace::fromJson(array.at(i));
        if (!one.place)
            return rejected(QStringLiteral("place %1 %2.").arg(i + 1).arg(one.problem));
        decoded.append(*one.place);
    }
    QList<HavenPlace> valid;
    for (const HavenPlace &place : decoded) {
        if (place.isValid() && valid.size() < maxPlaces)
            valid.append(place);
    }
    if (valid.isEmpty())
        return {defaults(), true, QStringLiteral("haven.json lists no valid places")};
    return {valid, true, std::nullopt};
}

QByteArray encode(const QList<HavenPlace> &places)
{
    QJsonArray list;
    for (const HavenPlace &place : places.mid(0, maxPlaces))
        list.append(place.toJson());
    return QJsonDocument(QJsonObject{{QStringLiteral("places"), list}}).toJson(QJsonDocument::Indented);
}

std::optional<QString> save(const QList<HavenPlace> &places, const QString &folder)
{
    const QString target = path(folder);
    if (!QDir().mkpath(havenFolder(folder)))
        return QStringLiteral("The folder %1 could not be made.").arg(QDir::toNativeSeparators(havenFolder(folder)));
    // A file the feed could not use is kept once before it is replaced: it may hold the
    // user's hand edits.
    const Loaded before = load(folder);
    if (before.fromFile && before.error && !Store::setAside(target, lcHaven()))
        return QStringLiteral("haven.json could not be read, and no copy of it could be kept before replacing it.");
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(encode(places));
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

QString ensureFile(const QString &folder)
{
    const QString target = path(folder);
    if (QFileInfo::exists(target))
        return target;
    QDir().mkpath(havenFolder(folder));
    QFile file(target);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.write(encode(defaults()));
    return target;
}

std::optional<QDateTime> modified(const QString &folder)
{
    const QFileInfo info(path(folder));
    if (!info.exists())
        return std::nullopt;
    const QDateTime stamp = info.lastModified();
    return stamp.isValid() ? std::optional<QDateTime>(stamp) : std::nullopt;
}

} // namespace HavenPlaces
