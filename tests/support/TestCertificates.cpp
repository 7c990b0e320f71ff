#include "support/TestCertificates.h"

#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestIdentity make(const QString &name, const QStringList &extra = {})
{
    const QString dir = TestEnvironment::root() + QStringLiteral("/fake-bar-certificates");
    QDir().mkpath(dir);
    const QString keyPath = dir + QLatin1Char('/') + name + QStringLiteral(".key");
    const QString certPath = dir + QLatin1Char('/') + name + QStringLiteral(".crt");

    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath}
                      + extra);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        qFatal("fake bar: the openssl tool could not make a test certificate (run scripts/bootstrap): %s",
               openssl.readAll().constData());

    TestIdentity identity;
    identity.certificate = QSslCertificate(readAll(certPath), QSsl::Pem);
    identity.key = QSslKey(readAll(keyPath), QSsl::Ec, QSsl::Pem);
    if (identity.certificate.isNull() || identity.key.isNull())
        qFatal("fake bar: the test certificate %s cannot be read", qPrintable(name));
    identity.fingerprint = QString::fromLatin1(identity.certificate.digest(QCryptographicHash::Sha256).toHex().toUpper());
    return identity;
}
} // namespace

namespace TestCertificates {

const TestIdentity &barA()
{
    static const TestIdentity identity = make(QStringLiteral("fake-bar-a"));
    return identity;
}

const TestIdentity &barB()
{
    static const TestIdentity identity = make(QStringLiteral("fake-bar-b"));
    return identity;
}

const TestIdentity &loopbackServer()
{
    static const TestIdentity identity =
        make(QStringLiteral("loopback-server"), {QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    return identity;
}

} // namespace TestCertificates
