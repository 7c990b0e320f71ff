// The session value, its connections, the raw request and the token check.
#include "protocol/DiveVezSession.h"
#include "foundation/KitLogging.h"

#include "foundation/Json.h"
#include "protocol/ProtoKeys.h"
#include "protocol/SessionConnection.h"
#include "foundation/TextFiles.h"
#include "foundation/Timing.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

namespace Key = Proto::Key;

DiveVezSession::DiveVezSession(QString ip, QString token, std::optional<QString> certPin, quint16 port, quint16 uploadPort)
    : ip(std::move(ip))
    , token(std::move(token))
    , certPin(std::move(certPin))
    , port(port)
    , uploadPort(uploadPort)
{
}

std::optional<qint64> DiveVezSession::code(const QJsonObject &reply)
{
    const QJsonValue value = reply.value(Key::code);
    if (!value.isDouble())
        return std::nullopt;
    if (const auto exact = Json::toInt64(value))
        return exact;
    return Json::truncatedInt64(value.toDouble());
}

namespace SessionConnection {

QCoro::Task<Client> authedClient(DiveVezSession session)
{
    Client client(new DiveVezClient(session.ip, session.certPin, session.port));
    auto connecting = client->connect();
    co_await std::move(connecting);
    auto authenticating = client->authenticate(session.token);
    const bool accepted = co_await std::move(authenticating);
    if (!accepted)
        throw DiderOroError::authRejected();
    co_return client;
}

QCoro::Task<std::optional<QByteArray>> exchange(DiveVezSession session, qint64 act, QJsonValue data, double timeout)
{
    auto opening = authedClient(session);
    const Client client = co_await std::move(opening);
    auto asking = client->request(act, std::move(data), timeout);
    co_return co_await std::move(asking);
}

std::optional<QJsonObject> objectOf(const std::optional<QByteArray> &reply)
{
    if (!reply)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*reply);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace SessionConnection

namespace {

QCoro::Task<QString> rawRequestOn(DiveVezSession session, qint64 act, QJsonObject data, double timeout)
{
    auto asking = SessionConnection::exchange(std::move(session), act, std::move(data), timeout);
    const std::optional<QByteArray> reply = co_await std::move(asking);
    if (!reply)
        co_return QStringLiteral("<no reply to act %1>").arg(act);
    co_return TextFiles::strictUtf8(*reply).value_or(QStringLiteral("<non-utf8 reply>"));
}

QCoro::Task<DiveVezSession::TokenCheck> checkTokenOn(DiveVezSession session, double timeout)
{
    DiveVezSession::TokenCheck check;
    SessionConnection::Client client(new DiveVezClient(session.ip, session.certPin, session.port));
    QPointer<DiveVezClient> alive(client.get());
    // The whole check stays within the caller's time: closing ends a connect or a wait.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, client.get(), [alive] {
        if (alive)
            alive->close();
    });
    limit.start(Timing::duration(timeout));
    try {
        auto connecting = client->connect();
        co_await std::move(connecting);
        auto authenticating = client->authenticate(session.token);
        check.accepted = co_await std::move(authenticating);
    } catch (const DiderOroError &error) {
        check.mismatch = error.kind() == DiderOroError::Kind::certPinMismatch;
    } catch (const std::exception &error) {
        qCDebug(lcDiveVezSession) << "token check failed:" << error.what();
    }
    limit.stop();
    check.presentedCert = client->presentedCertSHA256();
    co_return check;
}

} // namespace

QCoro::Task<QString> DiveVezSession::rawRequest(qint64 act, QJsonObject data, double timeout) const
{
    return rawRequestOn(*this, act, std::move(data), timeout);
}

QCoro::Task<DiveVezSession::TokenCheck> DiveVezSession::checkToken(double timeout) const
{
    return checkTokenOn(*this, timeout);
}
