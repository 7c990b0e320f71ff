// Pairing with a bar and authenticating with its token.
#include "DiveVezClient.h"

#include "Proto.h"
#include "Timing.h"

#include <QJsonDocument>
#include <QPointer>

namespace {
const QLatin1String kAct("act");
const QLatin1String kCode("code");
const QLatin1String kData("data");
const QLatin1String kToken("token");

QString nonEmptyString(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}
} // namespace

DiveVezClient::PairReply DiveVezClient::classifyPairReply(const QByteArray &line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject())
        return PairReply::unrelated();
    const QJsonObject object = doc.object();
    if (intOf(object.value(kAct)) != Proto::actPair)
        return PairReply::unrelated();

    // A token wins over a failing code in the same line.
    if (const QString token = nonEmptyString(object.value(kData).toObject().value(kToken)); !token.isEmpty())
        return PairReply::issued(token);
    if (const QString token = nonEmptyString(object.value(kToken)); !token.isEmpty())
        return PairReply::issued(token);

    // Code 200 without a token is the bar showing its prompt: keep waiting.
    if (object.contains(kCode) && intOf(object.value(kCode)) != 200) {
        std::optional<QString> message;
        if (const QJsonValue msg = object.value(QLatin1String("msg")); msg.isString())
            message = msg.toString();
        else if (const QJsonValue text = object.value(QLatin1String("message")); text.isString())
            message = text.toString();
        if (message && message->isEmpty())
            message.reset();
        return PairReply::rejected(intOf(object.value(kCode)), message);
    }
    return PairReply::pending();
}

QCoro::Task<QString> DiveVezClient::pair(const QString &clientName, double approvalWindow)
{
    QPointer<DiveVezClient> self(this);
    const QJsonObject request{
        {QStringLiteral("clientType"), QStringLiteral("pc")},
        {QStringLiteral("id"), newIdentifier()},
        {QStringLiteral("name"), clientName},
    };
    co_await send(envelope(Proto::actPair, request, newIdentifier()));
    if (!self)
        throw DiderOroError::pairingTimedOut();

    const qint64 deadline = deadlineAfter(approvalWindow);
    while (Timing::monotonicMs() < deadline) {
        const std::optional<QByteArray> line = co_await readLine(deadline);
        if (!self || !line)
            break;
        const PairReply reply = classifyPairReply(*line);
        if (reply.kind == PairReply::Kind::token)
            co_return reply.token;
        if (reply.kind == PairReply::Kind::rejected)
            throw DiderOroError::pairingRejected(reply.code, reply.message);
    }
    throw DiderOroError::pairingTimedOut();
}

QCoro::Task<bool> DiveVezClient::authenticate(const QString &token)
{
    QPointer<DiveVezClient> self(this);
    co_await send(envelope(Proto::actAuth, token, newIdentifier()));
    if (!self)
        co_return false;

    // The first act-100 line decides, whatever its id.
    const qint64 deadline = deadlineAfter(authTimeout);
    while (Timing::monotonicMs() < deadline) {
        const std::optional<QByteArray> line = co_await readLine(deadline);
        if (!self || !line)
            break;
        const QJsonDocument doc = QJsonDocument::fromJson(*line);
        if (doc.isObject() && intOf(doc.object().value(kAct)) == Proto::actAuth)
            co_return intOf(doc.object().value(kCode)) == 200;
    }
    co_return false;
}
