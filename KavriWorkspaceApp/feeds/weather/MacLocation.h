#pragma once

#include "core/shared/WeatherSeams.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QGeoPositionInfoSource;

// One position of this computer, within a time limit, with a short place name. Never fails:
// a fix or nothing.
//
// The position comes from GeoClue through Qt Positioning's "geoclue2" plugin, never from
// another plugin: GeoClue's agent asks the user, and a refusal (or no GeoClue at all) gives
// nothing at once, so the caller goes on to its other ways of finding the place. The place
// name comes from one reverse lookup at Nominatim with the position rounded to two decimals
// (about a kilometre): the exact position never leaves this computer.
class MacLocation : public QObject
{
    Q_OBJECT
public:
    using Fix = LocationFix;
    using FixFunction = LocationFixFunction;

    // Makes the position source, owned by `parent`; null when there is none.
    using SourceFactory = std::function<QGeoPositionInfoSource *(QObject *parent)>;

    // Empty arguments take the real things: GeoClue, and the reverse geocoding service by the
    // user defaults (FeedHosts::reverseGeocoding).
    explicit MacLocation(SourceFactory source = {}, QUrl reverseGeocodingBase = {}, QObject *parent = nullptr);

    // The first of a fix, an error of the source and `timeout` seconds decides; a fix that
    // comes later is dropped. One call at a time: a second while one waits gives nothing.
    QCoro::Task<std::optional<Fix>> once(double timeout);

    // once() of a fresh object with the real source: what FixFunction stands for.
    static QCoro::Task<std::optional<Fix>> fix(double timeout, QUrl reverseGeocodingBase = {});
    // GeoClue's source for our desktop entry; null when Qt has no "geoclue2" plugin.
    static QGeoPositionInfoSource *geoClueSource(QObject *parent);
    // The place name of a position: the address's city, else town, village, state or
    // country; empty on any failure. Sends the position rounded to two decimals.
    static QCoro::Task<QString> placeName(double lat, double lon, QUrl base = {});
    // The name in a reverse lookup's answer (its top-level object, the empty one when the body
    // is none): the rule above, pure.
    static QString placeNameOf(const QJsonObject &answer);

private:
    SourceFactory m_source;
    QUrl m_reverseGeocodingBase;
    bool m_waiting = false;
};
