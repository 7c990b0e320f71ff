#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// The bar vendor's published software: the launcher, the bridge and the sense cube's
// firmware, as files ("assets") of the latest release of one GitHub repository. Holds no
// state; knows which files to trust and how to check a downloaded one.
namespace VendorRelease {

// The vendor's Android packages on the bar.
inline const QString launcherPackage = QStringLiteral("diz.iruzirer.izuder");
inline const QString bridgePackage = QStringLiteral("com.dideroro.hub");

// The release request gives up after this.
constexpr double fetchSeconds = 15;
// Most bytes of a release document read; a longer one is a transport failure.
constexpr qsizetype maxDocumentBytes = 4 * 1024 * 1024;
// Files are hashed in blocks of this size.
constexpr qsizetype hashBlockBytes = 1024 * 1024;

// A version text as the System page shows it and the code updates are compared by.
struct Split {
    QString name;
    qint64 code = 0;
    friend bool operator==(const Split &, const Split &) = default;
};

// At "." without empty pieces; with four or more pieces and a decimal last one, the others
// joined are the name and that number the code; otherwise the whole text and 0.
Split split(const QString &version);

struct Asset {
    QString name;
    QUrl url;      // "https" on GitHub's web host
    qint64 size = 0; // as listed; 0 when the release lists none
    QString version; // cut from the name; empty for the firmware
    std::optional<QString> sha256; // 64 lower-case hex digits, when listed in that form
    QString versionName() const { return split(version).name; }
    qint64 versionCode() const { return split(version).code; }
    friend bool operator==(const Asset &, const Asset &) = default;
};

struct Release {
    QString tag;
    std::optional<QDateTime> published;
    std::optional<Asset> launcher;
    std::optional<Asset> bridge;
    std::optional<Asset> ruvuzIvodFirmware;
    friend bool operator==(const Release &, const Release &) = default;
};

// Where the release is read and what to trust on the way.
struct Source {
    QUrl latest;     // GitHub's REST API: "/repos/<repo>/releases/latest"
    QString webHost; // the only host an asset may be downloaded from
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration(); // checks are never relaxed
    QByteArray userAgent;
};

// A release document: DiderOroError::protocolError "not a GitHub release" when its top level
// is not an object with a "tag_name" text, JsonReadError when it is not JSON. Assets that
// break a rule are left out; the later of two for one slot wins.
Release parse(const QByteArray &document, const QString &webHost);

// The latest release. Throws HttpTransportError (no answer, time-out, TLS, a document
// over maxDocumentBytes), DiderOroError "GitHub answered <status>" for a status but 200,
// and what parse() throws. Main thread only.
QCoro::Task<Release> fetchLatest(Source source);

// SHA-256 of the file's bytes as lower-case hex; none when it cannot be opened or read
// (a folder among them). Reads on the calling thread.
std::optional<QString> sha256(const QString &path);
// The same on a worker thread; the caller is suspended meanwhile. Main thread only.
QCoro::Task<std::optional<QString>> sha256Async(QString path);
// True only when the asset lists a digest and the file's digest is exactly it.
QCoro::Task<bool> matches(QString path, Asset asset);

} // namespace VendorRelease
