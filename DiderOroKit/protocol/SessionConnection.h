#pragma once

#include "protocol/DiveVezClient.h"
#include "protocol/DiveVezSession.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// How every single operation of DiveVezSession reaches the bar: a connection of its own,
// authenticated with the session's token, closed when the operation lets go of it (on
// success and failure alike) without the operation waiting for the close.
namespace SessionConnection {

using Client = std::unique_ptr<DiveVezClient, DiveVezClient::CloseLater>;

// Connected and authenticated; the connect errors as they come, authRejected when the bar
// refuses the token.
QCoro::Task<Client> authedClient(DiveVezSession session);
// One request on a connection of its own: the reply line, or none when none came.
QCoro::Task<std::optional<QByteArray>> exchange(DiveVezSession session, qint64 act, QJsonValue data, double timeout);

// The reply as a JSON object, when it is one.
std::optional<QJsonObject> objectOf(const std::optional<QByteArray> &reply);

} // namespace SessionConnection
