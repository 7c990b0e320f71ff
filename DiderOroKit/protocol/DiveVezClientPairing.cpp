// Pairing with a bar and authenticating with its token.
#include "protocol/DiveVezClient.h"

#include "protocol/Proto.h"
#include "protocol/ProtoKeys.h"

#include <QPointer>

namespace Key = Proto::Key;

namespace {

// A missing value, a non-string and an empty string all give an empty result, so each of them
// counts as no token.
QString nonEmptyString(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}
} // namespace

// A line that is not an object, or whose act is not the pair act, is unrelated. A token is looked
// for under data.token first and then at the top level. A code other than 200 rejects, taking the
// message from "msg" before "message". For example, {"act":pair,"code":403,"msg":""} gives
// rejected(403, none). A line with no code, or with code 200, is pending.
DiveVezClient::PairReply DiveVezClient::classifyPairReply(const QByteArray &line)
{
    const std::optional<QJsonObject> parsed = jsonObjectOf(line);
    if (!parsed)
        return PairReply::unrelated();
    const QJsonObject &object = *parsed;
    if (intOf(object.value(Key::act)) != Proto::actPair)
        return PairReply::unrelated();

    // A token wins over a failing code in the same line.
    if (const QString token = nonEmptyString(object.value(Key::data).toObject().value(Key::token)); !token.isEmpty())
        return PairReply::issued(token);
    if (const QString token = nonEmptyString(object.value(Key::token)); !token.isEmpty())
        return PairReply::issued(token);

    // Code 200 without a token is the bar showing its prompt: keep waiting.
    if (object.contains(Key::code) && intOf(object.value(Key::code)) != 200) {
        std::optional<QString> message;
        if (const QJsonValue msg = object.value(QLatin1String("msg")); msg.isString())
            message = msg.toString();
        else if (const QJsonValue text = object.value(QLatin1String("message")); text.isString())
            message = text.toString();
        if (message && message->isEmpty())
            message.reset();
        return PairReply::rejected(intOf(object.value(Key::code)), message);
    }
    return PairReply::pending();
}

// The inner id and the envelope id are two separate fresh identifiers, and replies are matched by
// act, not by id. Pending and unrelated lines are consumed until a token or a rejection arrives,
// or the approval window ends.
QCoro::Task<QString> DiveVezClient::pair(const QString &clientName, double approvalWindow)
{
    QPointer<DiveVezClient> self(this);
    const QJsonObject request{
        {QStringLiteral("clientType"), QStringLiteral("pc")},
        {Key::id, newIdentifier()},
        {Key::name, clientName},
    };
    co_await send(envelope(Proto::actPair, request, newIdentifier()));
    if (!self)
        throw DiderOroError::pairingTimedOut();

    const std::optional<QByteArray> decisive = co_await readUntil(deadlineAfter(approvalWindow), [](const QByteArray &line) {
        const PairReply::Kind kind = classifyPairReply(line).kind;
        return kind == PairReply::Kind::token || kind == PairReply::Kind::rejected;
    });
    if (decisive) {
        // readUntil() returns only the line, so it is classified a second time here to get the
        // token or the code.
        const PairReply reply = classifyPairReply(*decisive);
        if (reply.kind == PairReply::Kind::token)
            co_return reply.token;
        throw DiderOroError::pairingRejected(reply.code, reply.message);
    }
    throw DiderOroError::pairingTimedOut();
}

// The token is sent as the string value of "data". Only a reply code of 200, read through intOf(),
// counts as acceptance. A timeout or the end of the stream gives false.
QCoro::Task<bool> DiveVezClient::authenticate(const QString &token)
{
    QPointer<DiveVezClient> self(this);
    co_await send(envelope(Proto::actAuth, token, newIdentifier()));
    if (!self)
        co_return false;

    // The first act-100 line decides, whatever its id.
    const std::optional<QByteArray> verdict = co_await readUntil(deadlineAfter(authTimeout), [](const QByteArray &line) {
        const std::optional<QJsonObject> object = jsonObjectOf(line);
        return object && intOf(object->value(Key::act)) == Proto::actAuth;
    });
    if (verdict)
        co_return intOf(jsonObjectOf(*verdict)->value(Key::code)) == 200;
    co_return false;
}
