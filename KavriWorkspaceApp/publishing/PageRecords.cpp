#include "publishing/PageRecords.h"

namespace PageRecords {

namespace {

const QString kPageAssetCover = QStringLiteral("quillmor/cover.png");

// A bar command sent by a button card: the bar posts {"quillmor": command} back to us.
QJsonObject pageButtonParam(const QString &command)
{
    return QJsonObject{{QStringLiteral("output"), 10},
                       {QStringLiteral("payload"), QJsonObject{{QStringLiteral("quillmor"), command}}}};
}

Widget plainPageWidget(const QString &id, const QString &type, const QString &name, const QJsonObject &param)
{
    return Widget{id, type, name, std::nullopt, std::nullopt, param};
}

} // namespace

QJsonObject Widget::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("type"), type}, {QStringLiteral("name"), name}};
    if (icon)
        object.insert(QStringLiteral("icon"), *icon);
    if (iconScale)
        object.insert(QStringLiteral("iconScale"), *iconScale);
    if (param)
        object.insert(QStringLiteral("param"), *param);
    return object;
}

QJsonObject Page::toJson() const
{
    QJsonArray widgets;
    for (const Widget &w : widget)
        widgets.append(w.toJson());
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("isDefault"), isDefault},
        {QStringLiteral("showName"), showName},
        {QStringLiteral("iconScale"), iconScale},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("module"), module},
        {QStringLiteral("widget"), widgets},
    };
}

QJsonObject WeatherParam::toJson() const
{
    return QJsonObject{{QStringLiteral("lat"), lat}, {QStringLiteral("lon"), lon}};
}

Page standardPage(const QString &icon, const QJsonArray &modules, const WeatherParam &weather)
{
    Page page{QStringLiteral("default"), QStringLiteral("Standard Mode"), false, true, 100, icon, modules, {}};
    page.widget = {
        Widget{QStringLiteral("sys.component.time"), QStringLiteral("TIME"), QStringLiteral("Time"), QString(), std::nullopt, std::nullopt},
        Widget{QStringLiteral("sys.component.weather"), QStringLiteral("WEATHER"), QStringLiteral("Weather"), std::nullopt, std::nullopt, weather.toJson()},
    };
    return page;
}

Page quillmorPage(const QuillmorInputs &inputs, const QJsonArray &modules)
{
    Page page{QStringLiteral("quillmor.page"), QStringLiteral("Quillmor"), true, true, 100, kPageAssetCover, modules, {}};
    for (const QString &card : inputs.cards) {
        if (std::optional<Widget> w = widgetFor(card, inputs))
            page.widget.append(*w);
    }
    return page;
}

std::optional<Widget> widgetFor(const QString &cardId, const QuillmorInputs &inputs)
{
    struct SenseRow {
        const char *card;
        const char *id;
        const char *type;
        const char *name;
    };
    static constexpr SenseRow kSenseRows[] = {
        {"SENSE_TEMP", "quillmor.sense.temp", "SENSE_CUBE_TEMP", "Temperature"},
        {"SENSE_HUM", "quillmor.sense.hum", "SENSE_CUBE_HUM", "Humidity"},
        {"SENSE_LUX", "quillmor.sense.lux", "SENSE_CUBE_ALS", "Light"},
        {"SENSE_PRESENCE", "quillmor.sense.radar", "SENSE_CUBE_RADAR", "Presence"},
        {"SENSE_SOUND", "quillmor.sense.audio", "SENSE_CUBE_AUDIO", "Sound level"},
    };
    struct FigureRow {
        const char *card;
        const char *id;
        const char *name;
    };
    static constexpr FigureRow kFigureRows[] = {
        {"CPU", "quillmor.cpu", "Mac CPU"},
        {"MEMORY", "quillmor.mem", "Mac memory"},
        {"STORAGE", "quillmor.storage", "Mac storage"},
        {"NETWORK", "quillmor.net", "Mac network"},
    };

    if (cardId == QLatin1String("TIME"))
        return Widget{QStringLiteral("quillmor.time"), QStringLiteral("TIME"), QStringLiteral("Quillmor"), kPageAssetCover, std::nullopt, std::nullopt};
    if (cardId == QLatin1String("WEATHER"))
        return plainPageWidget(QStringLiteral("sys.component.weather"), QStringLiteral("WEATHER"), QStringLiteral("Weather"), inputs.weather.toJson());
    if (cardId == QLatin1String("WORLD_TIME"))
        return Widget{QStringLiteral("quillmor.worldtime"), QStringLiteral("WORLD_TIME"), inputs.zonePlace, QString(), 0,
                      QJsonObject{{QStringLiteral("offset"), inputs.zoneOffset}}};
    for (const SenseRow &row : kSenseRows) {
        if (cardId == QLatin1String(row.card)) {
            if (!inputs.senseCubeId)
                return std::nullopt;
            return plainPageWidget(QLatin1String(row.id), QLatin1String(row.type), QLatin1String(row.name),
                                   QJsonObject{{QStringLiteral("uid"), *inputs.senseCubeId}});
        }
    }
    for (const FigureRow &row : kFigureRows) {
        if (cardId == QLatin1String(row.card))
            return plainPageWidget(QLatin1String(row.id), QLatin1String(row.card), QLatin1String(row.name),
                                   QJsonObject{{QStringLiteral("data"), QString()}});
    }
    if (cardId == QLatin1String("NEXT_LAYER"))
        return Widget{QStringLiteral("quillmor.next"), QStringLiteral("PC_CONTROL"), QStringLiteral("Next card"),
                      QStringLiteral("quillmor/btn-next.png"), 80, pageButtonParam(QStringLiteral("next"))};
    if (cardId == QLatin1String("MUSIC"))
        return Widget{QStringLiteral("quillmor.music"), QStringLiteral("PC_CONTROL"), QStringLiteral("Play / Pause"),
                      QStringLiteral("quillmor/btn-music.png"), 80, pageButtonParam(QStringLiteral("music.playpause"))};
    if (cardId.startsWith(QLatin1String("APP:"))) {
        const QString package = cardId.mid(4);
        const std::optional<QString> name = inputs.appName ? inputs.appName(package) : std::nullopt;
        return plainPageWidget(package, QStringLiteral("APPS"), name.value_or(package),
                               QJsonObject{{QStringLiteral("package"), package}});
    }
    return std::nullopt;
}

QString zonePlace(const QString &zoneId)
{
    const QStringList parts = zoneId.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return zoneId;
    QString place = parts.constLast();
    place.replace(QLatin1Char('_'), QLatin1Char(' '));
    return place;
}

} // namespace PageRecords
