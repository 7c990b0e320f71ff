#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class VendorHosts;

// The bar vendor's two online catalogues (apps and screensavers): reading only. Installs
// go through the bar itself.
namespace BarAppStore {

// App types of the catalogue.
constexpr int appsType = 100;
constexpr int screensaversType = 101;
// The request gives up when nothing moved for this long.
constexpr double fetchSeconds = 15;
// A longer reply is a transport failure.
constexpr qsizetype maxReplyBytes = 8 * 1024 * 1024;
// Sent as it stands: the first page of up to 200 entries.
inline constexpr char requestBody[] = R"({"pi":1,"ps":200})";

// One app of the catalogue.
struct StoreApp {
    QString package;
    QString name;
    QString versionName;
    qint64 versionCode = 0;
    QString summary;
    QString changeLog;
    std::optional<QUrl> iconURL;
    friend bool operator==(const StoreApp &, const StoreApp &) = default;
};

// The entries of a reply body in its order. Throws JsonReadError when it is not JSON;
// every other oddity gives fewer entries or none.
QList<StoreApp> entries(const QByteArray &body);

// One catalogue. Throws HttpTransportError (also when no address is set for the
// catalogue, without a request, and for a reply over maxReplyBytes) and JsonReadError.
// The HTTP status is not looked at. Main thread only.
QCoro::Task<QList<StoreApp>> fetch(int appType, const VendorHosts &hosts, QSslConfiguration tls);

} // namespace BarAppStore
