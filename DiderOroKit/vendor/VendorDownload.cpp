#include "vendor/VendorDownload.h"

#include "foundation/OneShot.h"
#include "protocol/DiderOroError.h"
#include "protocol/HttpTransportError.h"
#include "protocol/ReplyPace.h"
#include "vendor/Sha256Stream.h"
#include "vendor/VendorHttp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>

namespace VendorDownloadDetail {

DiderOroError refusal(const QString &sentence)
{
    return DiderOroError::protocolError(sentence);
}

// What the transfer brought, read as it arrived.
struct Transfer {
    qint64 bytes = 0;
    bool overCap = false;
    bool writeFailed = false;
    QString digest;
};

} // namespace VendorDownloadDetail

namespace VendorDownload {

QCoro::Task<QString> fetch(Request request)
{
    using VendorDownloadDetail::refusal;
    const VendorRelease::Asset asset = request.asset;
    if (!asset.sha256)
        throw refusal(QStringLiteral("GitHub lists no SHA-256 for ") + asset.name
                      + QStringLiteral(", so Quillmor cannot check it; not installed."));
    // The name becomes part of a path: one plain file name only.
    if (asset.name.isEmpty() || QFileInfo(asset.name).fileName() != asset.name || asset.name.startsWith(QLatin1Char('.')))
        throw refusal(asset.name + QStringLiteral(" is not a plain file name; not installed."));
    const QString target = QDir(request.folder).filePath(*asset.sha256 + QLatin1Char('-') + asset.name);

    if (QFileInfo::exists(target)) {
        auto checking = VendorRelease::sha256Async(target);
        const std::optional<QString> digest = co_await std::move(checking);
        if (digest == asset.sha256)
            co_return target;
        QFile::remove(target);
    }

    if (request.downloading)
        request.downloading();
    auto temporary = std::make_unique<QTemporaryFile>(QDir(request.folder).filePath(QStringLiteral(".download-XXXXXX")));
    if (!temporary->open())
        throw refusal(QStringLiteral("Could not write ") + asset.name + QStringLiteral(" to ") + request.folder + QLatin1Char('.'));

    const qint64 cap = asset.size > 0 ? asset.size : unlistedSizeCap;
    QNetworkRequest get = VendorHttp::request(asset.url, transferSeconds, request.tls, request.userAgent);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(VendorHttp::network().get(get),
                                                                         [](QNetworkReply *r) { r->deleteLater(); });
    VendorDownloadDetail::Transfer transfer;
    Sha256Stream hash;
    QFile *file = temporary.get();
    QPointer<ReplyPace> pace;
    const auto take = [&transfer, &hash, &pace, file, r = reply.get(), cap] {
        if (transfer.overCap || transfer.writeFailed || !r->isOpen())
            return;
        const QByteArray chunk = r->readAll();
        if (pace)
            pace->taken(chunk.size());
        // Only the answer to the request counts; an error page is not hashed or kept.
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200 || chunk.isEmpty())
            return;
        transfer.bytes += chunk.size();
        if (transfer.bytes > cap) {
            transfer.overCap = true;
            r->abort();
            return;
        }
        hash.add(chunk);
        if (file->write(chunk) != chunk.size()) {
            transfer.writeFailed = true;
            r->abort();
        }
    };
    // A release server that trickles must not hold the install for ever.
    pace = new ReplyPace(reply.get(), transferSeconds, take);
    const OneShot<bool> finished;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), [finished] { finished.finish(true); });
    co_await finished;
    const bool slow = pace && pace->tooSlow();
    delete pace.data();
    take();
    reply->disconnect();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (transfer.overCap)
        throw refusal(asset.name + QStringLiteral(": got more than ") + QString::number(cap)
                      + QStringLiteral(" bytes, the release lists ") + QString::number(asset.size));
    if (transfer.writeFailed || !file->flush())
        throw refusal(QStringLiteral("Could not write ") + asset.name + QStringLiteral(" to ") + request.folder + QLatin1Char('.'));
    if (slow || (status == 0 && reply->error() != QNetworkReply::NoError)) {
        if (slow || reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            throw HttpTransportError(QNetworkReply::TimeoutError,
                                     QStringLiteral("The request timed out after %1 seconds.").arg(qint64(transferSeconds)));
        throw HttpTransportError(reply->error(), reply->errorString());
    }
    if (status != 200)
        throw refusal(QStringLiteral("GitHub answered ") + QString::number(status) + QStringLiteral(" for ") + asset.name);
    if (reply->error() != QNetworkReply::NoError)
        throw HttpTransportError(reply->error(), reply->errorString());
    if (asset.size != 0 && transfer.bytes != asset.size)
        throw refusal(asset.name + QStringLiteral(": got ") + QString::number(transfer.bytes)
                      + QStringLiteral(" bytes, the release lists ") + QString::number(asset.size));
    transfer.digest = hash.hexDigest();
    if (transfer.digest != *asset.sha256)
        throw refusal(asset.name + QStringLiteral(": the download does not match the SHA-256 GitHub lists; not installed."));

    // One step: the target is either the old file or the whole verified one.
    file->close();
    if (std::rename(QFile::encodeName(file->fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw refusal(QStringLiteral("Could not move ") + asset.name + QStringLiteral(" into ") + request.folder + QLatin1Char('.'));
    temporary->setAutoRemove(false);
    co_return target;
}

} // namespace VendorDownload
