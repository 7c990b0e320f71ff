// The timetable half of the Schiphol page: the Public Flight API's next arrivals and
// departures, its two ways of signing in, and the cache of town names.
#include "feeds/schiphol/SchipholFeed.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "feeds/schiphol/SchipholRequests.h"
#include "foundation/InternetDate.h"
#include "foundation/Json.h"
#include "foundation/Store.h"
#include "foundation/TextCut.h"
#include "foundation/TextFiles.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

// The state texts by direction; null where the code is not in that direction's table, and
// a code in neither table has no text.
struct FlightStateText {
    const char *code;
    const char *arrival;
    const char *departure;
};
constexpr FlightStateText kFlightStateTexts[] = {
    {"SCH", "", ""},
    {"AIR", "Airborne", nullptr},
    {"EXP", "Expected", nullptr},
    {"FIR", "Approaching", nullptr},
    {"LND", "Landed", nullptr},
    {"FIB", "Bags", nullptr},
    {"ARR", "Arrived", nullptr},
    {"DIV", "Diverted", nullptr},
    {"DEL", nullptr, "Delayed"},
    {"WIL", nullptr, "Wait in lounge"},
    {"GTO", nullptr, "Gate open"},
    {"BRD", nullptr, "Boarding"},
    {"GCL", nullptr, "Gate closing"},
    {"GTD", nullptr, "Gate closed"},
    {"DEP", nullptr, "Departed"},
    {"GCH", nullptr, "Gate change"},
    {"CNX", "Cancelled", "Cancelled"},
    {"TOM", "Tomorrow", "Tomorrow"},
};

std::optional<QString> boardText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return TextCut::first(value.toString(), SchipholFeed::maxText);
}

std::optional<QDateTime> boardTime(const QJsonValue &value)
{
    return value.isString() ? InternetDate::read(value.toString(), InternetDate::Fraction::optional) : std::nullopt;
}

// The time a row sorts and ages by.
QDateTime flightTime(const SchipholFeed::Flight &flight)
{
    return flight.est.value_or(flight.sched);
}

// The rows of one direction as shownRows: soonest first, six at most.
QList<SchipholFeed::Flight> shownRows(QList<SchipholFeed::Flight> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SchipholFeed::Flight &a, const SchipholFeed::Flight &b) { return flightTime(a) < flightTime(b); });
    return rows.first(std::min<qsizetype>(rows.size(), 6));
}

// An answer to a request made with credentials that have changed since: it counts for nothing.
struct StaleBoardAnswer {
};

} // namespace

QString SchipholFeed::BoardError::text() const
{
    switch (kind) {
    case Kind::refused:
        return QStringLiteral("Schiphol did not accept this ID and key.");
    case Kind::limited:
        return QStringLiteral("Schiphol's rate limit; trying again later.");
    case Kind::status:
        break;
    }
    return QStringLiteral("Schiphol answered ") + QString::number(code) + QLatin1Char('.');
}

QString SchipholFeed::status(const QStringList &states, bool arrival)
{
    QString result;
    for (const QString &state : states) {
        for (const FlightStateText &row : kFlightStateTexts) {
            const char *text = arrival ? row.arrival : row.departure;
            if (state == QLatin1String(row.code) && text && *text)
                result = QString::fromLatin1(text);
        }
    }
    return result;
}

QTimeZone SchipholFeed::amsterdam()
{
    static const QTimeZone zone = [] {
        const QTimeZone named("Europe/Amsterdam");
        return named.isValid() ? named : QTimeZone::systemTimeZone();
    }();
    return zone;
}

QString SchipholFeed::clock(const QDateTime &time, bool clock24h)
{
    if (!time.isValid())
        return QString();
    // The zone's offset at that instant and plain arithmetic: a card formats up to 24 of
    // these, and converting the date and time into the zone and formatting through the
    // locale cost several times more.
    constexpr qint64 dayMs = 86400 * 1000;
    const qint64 localMs = time.toMSecsSinceEpoch() + qint64(amsterdam().offsetFromUtc(time)) * 1000;
    const int minutes = int((localMs % dayMs + dayMs) % dayMs / 60000);
    const int hour = minutes / 60;
    if (clock24h)
        return QString::asprintf("%02d:%02d", hour, minutes % 60);
    // On a 12-hour clock without a marker: 1 to 12 ("h" in Qt would count to 23 here).
    return QString::asprintf("%d:%02d", hour % 12 == 0 ? 12 : hour % 12, minutes % 60);
}

std::optional<SchipholFeed::Flight> SchipholFeed::row(const QJsonObject &element, bool arrival, const QDateTime &now)
{
    const std::optional<QString> name = boardText(element.value(QLatin1String("flightName")));
    if (!name)
        return std::nullopt;
    const std::optional<QDateTime> sched = boardTime(element.value(QLatin1String("scheduleDateTime")));
    if (!sched)
        return std::nullopt;
    const QJsonValue main = element.value(QLatin1String("mainFlight"));
    if (main.isString() && main.toString() != element.value(QLatin1String("flightName")).toString())
        return std::nullopt; // a code-share copy
    QStringList states;
    const QJsonValue stateList = element.value(QLatin1String("publicFlightState")).toObject().value(QLatin1String("flightStates"));
    if (stateList.isArray()) {
        for (const QJsonValue &state : stateList.toArray()) {
            if (!state.isString()) {
                states.clear();
                break;
            }
            states.append(state.toString().left(maxText));
        }
    }
    const auto any = [&states](std::initializer_list<const char *> codes) {
        return std::any_of(codes.begin(), codes.end(), [&states](const char *code) { return states.contains(QLatin1String(code)); });
    };
    if (arrival && (element.contains(QLatin1String("actualLandingTime")) || any({"LND", "FIB", "ARR"})))
        return std::nullopt;
    if (!arrival && (element.contains(QLatin1String("actualOffBlockTime")) || any({"DEP"})))
        return std::nullopt;
    Flight flight;
    flight.name = *name;
    flight.sched = *sched;
    flight.est = boardTime(element.value(arrival ? QLatin1String("estimatedLandingTime") : QLatin1String("publicEstimatedOffBlockTime")));
    if (flightTime(flight).secsTo(now) > 600)
        return std::nullopt;
    const QJsonArray destinations = element.value(QLatin1String("route")).toObject().value(QLatin1String("destinations")).toArray();
    if (!destinations.isEmpty())
        flight.place = boardText(arrival ? destinations.first() : destinations.last()).value_or(QString());
    flight.states = states;
    flight.gate = boardText(element.value(QLatin1String("gate")));
    flight.cancelled = states.contains(QLatin1String("CNX"));
    return flight;
}

bool SchipholFeed::hasCredentials() const
{
    return !secret(idName).isEmpty() && !secret(keyName).isEmpty();
}

QString SchipholFeed::secret(const QString &name) const
{
    return m_context.secret ? m_context.secret(name).trimmed() : QString();
}

void SchipholFeed::credentialsDidChange()
{
    m_token.reset();
    m_legacy.reset();
    m_credentialsChanged = true;
    ++m_generation;
    m_boardError.reset();
    if (!hasCredentials()) {
        m_arrivals.clear();
        m_departures.clear();
    }
    announce();
    m_wake.signal();
}

QCoro::Task<> SchipholFeed::pollBoard(CancelToken cancel)
{
    const QPointer<SchipholFeed> self(this);
    const quint64 generation = m_generation;
    const QDateTime now = Timing::now().toUTC();
    QList<Flight> kept[2];
    try {
        for (const bool arrival : {true, false}) {
            QList<Flight> &rows = kept[arrival ? 0 : 1];
            for (int page = 0; page < 5; ++page) {
                auto asking = get(QStringLiteral("/flights"),
                                  SchipholRequests::flightsQuery(arrival ? QStringLiteral("A") : QStringLiteral("D"), now, page), cancel);
                const std::optional<QJsonObject> answer = co_await std::move(asking);
                if (!self || cancel.isCancelled())
                    co_return;
                const QJsonValue flights = answer ? answer->value(QLatin1String("flights")) : QJsonValue();
                if (!flights.isArray())
                    break;
                const QJsonArray elements = flights.toArray();
                if (std::any_of(elements.begin(), elements.end(), [](const QJsonValue &element) { return !element.isObject(); }))
                    break;
                for (const QJsonValue &element : elements) {
                    if (std::optional<Flight> flight = row(element.toObject(), arrival, now))
                        rows.append(*flight);
                }
                if (elements.size() < 20 || rows.size() > 7)
                    break;
            }
            rows = shownRows(rows);
        }

        static const QRegularExpression code(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9]{3}")));
        QStringList codes;
        for (const QList<Flight> &rows : kept) {
            for (const Flight &flight : rows) {
                if (!codes.contains(flight.place) && !m_places.contains(flight.place) && code.match(flight.place).hasMatch())
                    codes.append(flight.place);
            }
        }
        for (const QString &place : std::as_const(codes)) {
            std::optional<QJsonObject> answer;
            try {
                auto asking = get(QStringLiteral("/destinations/") + place, {}, cancel);
                answer = co_await std::move(asking);
            } catch (const BoardError &) {
            } catch (const HttpTransportError &) {
            }
            if (!self || cancel.isCancelled())
                co_return;
            if (generation != m_generation)
                throw StaleBoardAnswer();
            if (!answer)
                continue;
            const QJsonValue city = answer->value(QLatin1String("city"));
            const QJsonValue english = answer->value(QLatin1String("publicName")).toObject().value(QLatin1String("english"));
            if (city.isString() && !city.toString().isEmpty())
                m_places.insert(place, TextCut::first(city.toString(), maxText));
            else if (english.isString())
                m_places.insert(place, TextCut::first(english.toString(), maxText));
            else
                m_places.insert(place, place);
        }
    } catch (const StaleBoardAnswer &) {
        co_return; // the credentials changed on the way: the pass that follows asks again
    } catch (const CancelledError &) {
        co_return;
    } catch (const BoardError &error) {
        if (!self || generation != m_generation)
            co_return;
        m_boardError = error.text();
        if (error.kind == BoardError::Kind::refused) {
            m_arrivals.clear();
            m_departures.clear();
        }
        announce();
        co_return;
    } catch (const HttpTransportError &error) {
        if (!self || generation != m_generation)
            co_return;
        m_boardError = error.text();
        announce();
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    savePlaces();
    m_arrivals = kept[0];
    m_departures = kept[1];
    m_boardError.reset();
    m_boardAt = Timing::now().toUTC();
    announce();
}

QCoro::Task<std::optional<QJsonObject>> SchipholFeed::get(QString path, QList<std::pair<QString, QString>> query, CancelToken cancel)
{
    const QPointer<SchipholFeed> self(this);
    const quint64 generation = m_generation;
    const QString id = secret(idName);
    const QString key = secret(keyName);
    if (id.isEmpty() || key.isEmpty())
        throw BoardError::refused();
    std::optional<QString> token;
    if (m_legacy != true) {
        auto signing = bearer(id, key, cancel);
        token = co_await std::move(signing);
        if (!self || cancel.isCancelled())
            throw CancelledError();
        if (generation != m_generation)
            throw StaleBoardAnswer();
        if (!token && m_legacy == false)
            throw BoardError::refused();
    }
    const bool bearerMode = token.has_value();
    QUrl url = FeedHosts::endpoint(apiBase(), (bearerMode ? QStringLiteral("/public/public-flights/v4") : QStringLiteral("/public-flights")) + path);
    if (!query.isEmpty())
        url.setQuery(SchipholRequests::encodedQuery(query), QUrl::StrictMode);
    if (!url.isValid())
        co_return std::nullopt;
    FeedHttp::Request request = SchipholRequests::credentialed(url, otherCap);
    request.headers.append(std::pair<QByteArray, QByteArray>("Accept", "application/json"));
    if (bearerMode) {
        request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token->toUtf8()));
    } else {
        request.headers.append(std::pair<QByteArray, QByteArray>("app_id", id.toUtf8()));
        request.headers.append(std::pair<QByteArray, QByteArray>("app_key", key.toUtf8()));
        request.headers.append(std::pair<QByteArray, QByteArray>("ResourceVersion", "v4"));
    }
    auto sending = m_http->send(request, cancel);
    const FeedHttp::Reply reply = co_await std::move(sending);
    if (!self || cancel.isCancelled())
        throw CancelledError();
    if (generation != m_generation)
        throw StaleBoardAnswer();
    switch (reply.status) {
    case 200: {
        m_legacy = !bearerMode;
        const std::optional<QJsonValue> body = reply.cut ? std::nullopt : Json::parseValue(reply.body);
        if (body && body->isObject())
            co_return body->toObject();
        co_return std::nullopt;
    }
    case 204:
        m_legacy = !bearerMode;
        co_return std::nullopt;
    case 401:
    case 403:
        if (bearerMode)
            m_token.reset();
        throw BoardError::refused();
    case 429:
        throw BoardError::limited();
    default:
        throw BoardError::status(reply.status);
    }
}

QCoro::Task<std::optional<QString>> SchipholFeed::bearer(QString id, QString secret, CancelToken cancel)
{
    const QPointer<SchipholFeed> self(this);
    const quint64 generation = m_generation;
    if (m_token && Timing::now().toUTC().secsTo(m_token->until) > 60) {
        // A copy: QCoro moves from a non-const lvalue handed to co_return, which would empty
        // the cached token for the next request.
        const QString cached = m_token->value;
        co_return cached;
    }
    QUrl audience = apiBase();
    audience.setPath(QStringLiteral("/public"));
    FeedHttp::Request request = SchipholRequests::credentialed(FeedHosts::endpoint(tokenBase(), QStringLiteral("/oauth/token")), otherCap);
    request.method = "POST";
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/x-www-form-urlencoded"));
    request.body = SchipholRequests::tokenForm(id, secret, audience.toString());
    auto sending = m_http->send(request, cancel);
    const FeedHttp::Reply reply = co_await std::move(sending);
    if (!self || cancel.isCancelled())
        throw CancelledError();
    if (generation != m_generation)
        throw StaleBoardAnswer();
    if (reply.status == 400 || reply.status == 401 || reply.status == 403)
        co_return std::nullopt;
    const std::optional<QJsonValue> body = reply.status == 200 && !reply.cut ? Json::parseValue(reply.body) : std::nullopt;
    const QJsonValue access = body ? body->toObject().value(QLatin1String("access_token")) : QJsonValue();
    if (!access.isString())
        throw BoardError::status(reply.status);
    const QJsonValue expires = body->toObject().value(QLatin1String("expires_in"));
    // A lifetime outside one second to one day is taken as the nearer of the two.
    double lifetime = 1800;
    if (expires.isDouble() && Json::truncatedInt64(expires.toDouble()))
        lifetime = std::clamp(expires.toDouble(), 1.0, 86400.0);
    const QString fresh = access.toString();
    m_token = Token{fresh, Timing::now().toUTC().addMSecs(qint64(lifetime * 1000))};
    co_return fresh;
}

QString SchipholFeed::placesPath() const
{
    return m_seams.placesPath.isEmpty() ? Store::defaultFolder() + QStringLiteral("/schiphol-places.json") : m_seams.placesPath;
}

void SchipholFeed::loadPlaces()
{
    m_places.clear();
    QFile file(placesPath());
    if (file.size() > placesCap || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = TextFiles::readUpTo(file, placesCap + 1);
    if (bytes.size() > placesCap)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    QHash<QString, QString> read;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return; // not the file this feed writes: none of it is trusted
        read.insert(it.key(), TextCut::first(it.value().toString(), maxText));
    }
    m_places = std::move(read);
}

void SchipholFeed::savePlaces() const
{
    const QString path = placesPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonObject object;
    for (auto it = m_places.cbegin(); it != m_places.cend(); ++it)
        object.insert(it.key(), it.value());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    file.commit(); // a failure leaves the old file; the names are asked for again
}
