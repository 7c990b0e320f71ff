// The router half of the Connection feed: the ASUS login, the data request and what becomes
// of the answer.
#include "feeds/connection/ConnectionFeed.h"

#include "core/AppSettings.h"
#include "feeds/FeedHttp.h"
#include "feeds/connection/RouterPin.h"
#include "foundation/Json.h"
#include "foundation/TextCut.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QString kRouterNoAddress = QStringLiteral("Enter the router's address as 192.168.50.1 or 192.168.50.1:8443.");

// Every character but a letter or a digit escaped.
QByteArray routerEscaped(const QByteArray &text)
{
    return QUrl::toPercentEncoding(QString::fromLatin1(text), QByteArray(), "-._~");
}

QString routerUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// Long runs of token-like characters (tokens, keys) become "…" before any text is shown.
QString routerMasked(QString text)
{
    static const QRegularExpression token(QStringLiteral("[A-Za-z0-9+/=_-]{16,}"));
    return text.replace(token, QStringLiteral("…"));
}

// The Set-Cookie headers as one text: Qt joins repeated ones with line feeds.
QString routerCookies(const FeedHttp::Reply &reply)
{
    const std::optional<QByteArray> header = reply.header("Set-Cookie");
    if (!header)
        return QString();
    return QString::fromUtf8(*header).replace(u'\n', QStringLiteral(", "));
}

// A JSON value as a short text for the detail of a refusal.
QString routerDescription(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        if (const std::optional<qint64> whole = Json::toInt64(value.toDouble()))
            return QString::number(*whole);
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("<null>");
    default:
        return QString::fromUtf8(Json::compact(value));
    }
}

std::optional<qint64> routerErrorCode(const QJsonObject &object)
{
    const QJsonValue code = object.value(QLatin1String("error_status"));
    if (code.isDouble())
        return Json::truncatedInt64(code.toDouble());
    if (code.isString())
        return Json::parseInt64(code.toString());
    return std::nullopt;
}

std::optional<QJsonObject> routerObject(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString routerRefusal(const FeedHttp::Reply &reply)
{
    const std::optional<QJsonObject> object = routerObject(reply.body);
    const std::optional<qint64> code = object ? routerErrorCode(*object) : std::nullopt;
    if (code == 3)
        return QStringLiteral("The router didn't accept the user name and password.");
    if (code == 7 || code == 8 || code == 10)
        return QStringLiteral("The router has locked logins for a while after failed attempts. Try again later.");
    if (code == 9)
        return QStringLiteral("Someone else is logged in to the router's web page. Log out there and press Try Again.");
    if (routerUtf8(reply.body).contains(QLatin1String("Main_Login.asp")))
        return QStringLiteral("The router sent Quillmor back to its login page: check the user name and password (as on the router's "
                              "web page), log out of that page if it is open, and press Try Again.");
    QString detail;
    if (object) {
        QStringList entries;
        for (auto it = object->begin(); it != object->end(); ++it) {
            const QString described = routerDescription(it.value());
            entries.append(it.key() + u'=' + (TextCut::count(described) < 13 ? described : QStringLiteral("…")));
        }
        std::sort(entries.begin(), entries.end());
        detail = entries.join(QStringLiteral(", "));
    } else {
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        detail = TextCut::first(routerMasked(routerUtf8(reply.body)).replace(spaces, QStringLiteral(" ")), 120);
    }
    if (reply.header("Set-Cookie")) {
        QStringList names;
        for (const QString &piece : routerCookies(reply).split(u',', Qt::SkipEmptyParts)) {
            QString name = piece.section(u'=', 0, 0);
            while (!name.isEmpty() && (name.front() == u' ' || name.front() == u'\t'))
                name.remove(0, 1);
            while (!name.isEmpty() && (name.back() == u' ' || name.back() == u'\t'))
                name.chop(1);
            names.append(name);
        }
        detail += QStringLiteral("; cookies: ") + names.join(u' ');
    }
    if (detail.isEmpty())
        detail = QStringLiteral("empty answer");
    return QStringLiteral("The router did not let Quillmor log in (") + QString::number(reply.status) + QStringLiteral(": ") + detail
           + QStringLiteral(").");
}

} // namespace

QString ConnectionFeed::jsonProblem(const QByteArray &body)
{
    static const QRegularExpression trailing(QStringLiteral(",\\s*([}\\]])"));
    const QString given = QString::fromUtf8(body);
    const QByteArray repaired = QString(given).replace(trailing, QStringLiteral("\\1")).toUtf8();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(repaired, &error);
    if (error.error == QJsonParseError::NoError && (document.isObject() || document.isArray()))
        return QString::number(given.size()) + QStringLiteral(" characters");
    // Qt reports the offset just past the character it stopped at.
    const qsizetype at = std::clamp<qsizetype>(error.offset - 1, 0, repaired.size());
    const qsizetype n = repaired.size();
    // The position is a byte; the text around it is cut in whole characters, so neither end
    // of the snippet shows half of one.
    qsizetype split = at;
    while (split > 0 && split < n && (uchar(repaired.at(split)) & 0xC0) == 0x80)
        --split; // back to the first byte of the character the parser stopped in
    constexpr qsizetype reach = 40;
    const QString before = TextCut::last(QString::fromUtf8(repaired.first(split)), reach);
    const QString after = TextCut::first(QString::fromUtf8(repaired.sliced(split)), reach);
    return QStringLiteral("at %1 of %2: …").arg(at).arg(n) + routerMasked(before + after) + QStringLiteral("…");
}

QCoro::Task<> ConnectionFeed::readRouter(CancelToken cancel)
{
    const QPointer<ConnectionFeed> self(this);
    m_routerAtMs = Timing::monotonicMs();
    // The admin login goes to the gateway by itself only when the gateway is a private address.
    const std::optional<QString> fallback = m_gatewayIP && Connection::isPrivate(*m_gatewayIP) ? m_gatewayIP : std::nullopt;
    const std::optional<QString> base = Connection::routerBase(m_context.setting(&AppSettings::routerAddress, QString()), fallback,
                                                               m_context.setting(&AppSettings::routerHTTPS, false));
    if (!base) {
        m_routerError = kRouterNoAddress;
        Q_EMIT changed();
        co_return;
    }
    try {
        if (!m_asusToken) {
            auto login = asusLogin(*base, cancel);
            co_await std::move(login);
        }
        auto asking = asusGet(*base, cancel);
        QByteArray body = co_await std::move(asking);
        if (body.isEmpty() || body.contains("Main_Login.asp")) {
            m_asusToken.reset();
            auto login = asusLogin(*base, cancel);
            co_await std::move(login);
            auto again = asusGet(*base, cancel);
            body = co_await std::move(again);
        }
        const Connection::Router read = Connection::router(Connection::asusJSON(body));
        if (!read.model.isEmpty()) {
            m_router = read;
            m_routerName = read.model;
        } else if (!read.nodes.isEmpty() || read.wired + read.wireless != 0) {
            m_router = read;
            m_routerName.reset();
        } else {
            throw RouterFailure{QStringLiteral("The router's answer had nothing Quillmor understands (") + jsonProblem(body)
                                + QStringLiteral(").")};
        }
        m_routerError.reset();
    } catch (const RouterFailure &failure) {
        if (!self)
            co_return;
        m_routerError = failure.message;
    } catch (const HttpTransportError &error) {
        if (!self)
            co_return;
        m_routerError = QStringLiteral("Router: ") + error.text();
    } catch (const CancelledError &) {
        co_return;
    }
    Q_EMIT changed();
}

QCoro::Task<> ConnectionFeed::asusLogin(QString base, CancelToken cancel)
{
    const QPointer<ConnectionFeed> self(this);
    const QByteArray credentials = (routerUser().trimmed() + u':' + routerPassword()).toUtf8().toBase64();
    FeedHttp::Request request{.url = QUrl(base + QStringLiteral("/login.cgi")), .method = "POST", .timeout = routerTimeout,
                              .credential = true};
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Referer", (base + QStringLiteral("/Main_Login.asp")).toUtf8()},
                       {"User-Agent", "Quillmor"}};
    request.body = "login_authorization=" + routerEscaped(credentials);
    const QUrl url(base);
    if (url.scheme() == u"https" && RouterPin::applies(url.host()))
        RouterPin(url.host(), url.port(8443), m_seams.loadPin, m_seams.savePin).install(request);
    auto sending = m_routerHttp->send(request, cancel);
    const FeedHttp::Reply reply = co_await std::move(sending);
    if (!self)
        throw CancelledError();

    std::optional<QString> token;
    QString cookie = QStringLiteral("asus_token");
    if (const std::optional<QJsonObject> object = routerObject(reply.body)) {
        const QJsonValue value = object->value(QLatin1String("asus_token"));
        if (value.isString())
            token = value.toString();
    }
    if (!token && reply.header("Set-Cookie")) {
        const QString header = routerCookies(reply);
        for (const QString &name : {QStringLiteral("asus_s_token"), QStringLiteral("asus_token")}) {
            const QRegularExpression pattern(QStringLiteral("(^|[;, ])") + name + u'=');
            const QRegularExpressionMatch match = pattern.match(header);
            if (!match.hasMatch())
                continue;
            const QString rest = header.mid(match.capturedEnd());
            qsizetype end = 0;
            while (end < rest.size() && rest.at(end) != u';' && rest.at(end) != u',')
                ++end;
            token = rest.left(end);
            cookie = name;
            break;
        }
    }
    if (token && !token->isEmpty() && *token != u"deleted") {
        m_asusToken = token;
        m_asusCookie = cookie;
        co_return;
    }
    m_routerRejected = true;
    throw RouterFailure{routerRefusal(reply)};
}

QCoro::Task<QByteArray> ConnectionFeed::asusGet(QString base, CancelToken cancel)
{
    FeedHttp::Request request{.url = QUrl(base + QStringLiteral("/appGet.cgi")), .method = "POST", .timeout = routerTimeout,
                              .credential = true};
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Referer", (base + QStringLiteral("/index.asp")).toUtf8()},
                       {"User-Agent", "Quillmor"},
                       {"Cookie", (m_asusCookie + u'=' + m_asusToken.value_or(QString())).toUtf8()}};
    request.body = "hook=" + routerEscaped(Connection::asusHooks().toLatin1());
    const QUrl url(base);
    if (url.scheme() == u"https" && RouterPin::applies(url.host()))
        RouterPin(url.host(), url.port(8443), m_seams.loadPin, m_seams.savePin).install(request);
    auto sending = m_routerHttp->send(request, cancel);
    const FeedHttp::Reply reply = co_await std::move(sending);
    const QString text = routerUtf8(reply.body);
    co_return text.isEmpty() ? QByteArray() : reply.body;
}
