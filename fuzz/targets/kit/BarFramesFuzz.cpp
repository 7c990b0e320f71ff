// The bar's answers and pushes, line by line, decoded as the link and the session decode
// them: the pairing reply, a push and the answer frame the link writes back, and the
// records of the session's replies (bars, apps, pages, modules, a module's Wi-Fi).
#include "FuzzTarget.h"

#include "foundation/Json.h"
#include "protocol/DiveVez.h"
#include "protocol/DiveVezClient.h"
#include "protocol/DiveVezLink.h"
#include "protocol/DiveVezSession.h"
#include "protocol/LineFramer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

void records(const QJsonValue &data)
{
    (void)DiveVez::fromJson(data);
    if (data.isString())
        (void)DiveVezSession::decodeWiFi(data.toString());
    const QJsonArray items = data.isArray() ? data.toArray() : data.toObject().value(QLatin1String("list")).toArray();
    for (const QJsonValue &item : items) {
        (void)DiveVezSession::AppInfo::fromJson(item.toObject());
        (void)DiveVezSession::PageInfo::fromJson(item.toObject());
        (void)DiveVezSession::productType(item.toObject().value(QLatin1String("productId")));
    }
}

} // namespace

QUILLMOR_FUZZ_TARGET(barframes)
{
    LineFramer framer;
    for (const QByteArray &line : framer.feed(bytes)) {
        (void)DiveVezClient::classifyPairReply(line);
        if (const std::optional<DiveVezLink::Push> push = DiveVezLink::pushOf(line)) {
            const std::optional<QByteArray> payload = push->payload ? DiveVezLink::json(*push->payload) : std::nullopt;
            (void)DiveVezLink::answerText(push->id, push->type, payload);
            (void)DiveVezLink::value(payload);
        }
        const QJsonObject frame = QJsonDocument::fromJson(line).object();
        (void)DiveVezClient::intOf(frame.value(QLatin1String("code")));
        records(frame.value(QLatin1String("data")));
        (void)DiveVezSession::modulesFromEndpoints(line);
        (void)Json::parseValue(line);
    }
}
