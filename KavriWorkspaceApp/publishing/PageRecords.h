#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The two launcher pages the application writes to the bar, as the bar's core service reads
// them: one record per page and one per widget on it. Plain values; toJson gives exactly the
// members the bar expects, with every number an integer and every identifier a string.
namespace PageRecords {

// One widget of a launcher page. The optional members are left out of its JSON when absent.
struct Widget {
    QString id;
    QString type;
    QString name;
    std::optional<QString> icon;
    std::optional<int> iconScale;
    std::optional<QJsonObject> param;

    QJsonObject toJson() const;
    friend bool operator==(const Widget &, const Widget &) = default;
};

// One launcher page: always eight members.
struct Page {
    QString id;
    QString name;
    bool isDefault = false;
    bool showName = true;
    int iconScale = 100;
    QString icon;
    QJsonArray module;
    QList<Widget> widget;

    QJsonObject toJson() const;
    friend bool operator==(const Page &, const Page &) = default;
};

// The weather widget's place: latitude and longitude with four decimals, or both empty.
struct WeatherParam {
    QString lat;
    QString lon;
    QJsonObject toJson() const;
};

// What the Quillmor page's widgets take from this computer and the bar.
struct QuillmorInputs {
    QStringList cards;                 // the user's card ids, in order
    WeatherParam weather;
    QString zonePlace;                 // the world clock's name
    QString zoneOffset;                // "GMT+1:00"
    std::optional<QString> senseCubeId; // none: the sense cards are left out
    // The app's name for a package on the bar, none when the bar does not list it.
    std::function<std::optional<QString>(const QString &package)> appName;
};

// The bar's standard page, with the vendor's picture as its icon (empty when unknown).
Page standardPage(const QString &icon, const QJsonArray &modules, const WeatherParam &weather);
// The application's page: one widget per card id of a known kind or a bar app, in order.
Page quillmorPage(const QuillmorInputs &inputs, const QJsonArray &modules);
// The widget a card id becomes; none for an id of no known kind.
std::optional<Widget> widgetFor(const QString &cardId, const QuillmorInputs &inputs);

// The world clock's name of a zone identifier: its last non-empty part with "_" as spaces,
// the identifier itself when it has no such part.
QString zonePlace(const QString &zoneId);

} // namespace PageRecords
