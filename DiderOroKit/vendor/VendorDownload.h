#pragma once

#include "vendor/VendorRelease.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// One verified vendor asset in a cache folder, under its digest + "-" + its name. A cached
// file whose digest still matches is used as it is; otherwise the asset is downloaded into
// a temporary file in the same folder, hashed as its bytes arrive, and renamed into place
// in one step once its size and digest are right. Every failure removes the temporary
// file, so no partial file is ever left.
namespace VendorDownload {

// The request gives up when nothing moved for this long, or when a stretch this long brought
// less than ReplyPace's floor.
constexpr double transferSeconds = 300;
// The most a download may bring when the release lists no size.
constexpr qint64 unlistedSizeCap = 512LL * 1024 * 1024;

struct Request {
    VendorRelease::Asset asset;
    QString folder; // exists, owner-only
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QByteArray userAgent;
    // Called once, just before a download starts (not for a cached file).
    std::function<void()> downloading;
};

// The file's path. Throws DiderOroError::protocolError with the user's sentence, or
// HttpTransportError when no answer came. Main thread only.
QCoro::Task<QString> fetch(Request request);

} // namespace VendorDownload
