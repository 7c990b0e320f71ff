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

void runOpenssl(const QStringList &arguments, const QString &workingFolder = QString())
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.setWorkingDirectory(workingFolder);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        qFatal("test certificates: the openssl tool failed (run scripts/bootstrap): %s", openssl.readAll().constData());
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
TestIdentity readIdentity(const QString &certPath, const QString &keyPath)
{
    TestIdentity identity;
    identity.certificate = QSslCertificate(readAll(certPath), QSsl::Pem);
    identity.key = QSslKey(readAll(keyPath), QSsl::Ec, QSsl::Pem);
    if (identity.certificate.isNull() || identity.key.isNull())
        qFatal("test certificates: %s cannot be read", qPrintable(certPath));
    identity.fingerprint = QString::fromLatin1(identity.certificate.digest(QCryptographicHash::Sha256).toHex().toUpper());
    return identity;
}

// A certificate for 127.0.0.1 valid between two fixed dates, signed by its own key through
// openssl's small CA (the only way it takes dates in the past).
TestIdentity makeDated(const QString &name, const QString &from, const QString &to)
{
    const QString dir = TestEnvironment::root() + QStringLiteral("/dated-certificates/") + name;
    QDir().mkpath(dir);
    Fixture::tree(dir, {{QStringLiteral("index.txt"), QByteArray()},
                        {QStringLiteral("serial"), "01\n"},
                        {QStringLiteral("ca.cnf"), "[ ca ]\ndefault_ca = here\n[ here ]\ndatabase = index.txt\nserial = serial\n"
                                                   "new_certs_dir = .\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\n"
                                                   "[ any ]\ncommonName = supplied\n"}});
    runOpenssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), QStringLiteral("key.pem"),
                QStringLiteral("-out"), QStringLiteral("request.csr")},
               dir);
    runOpenssl({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"), QStringLiteral("ca.cnf"), QStringLiteral("-selfsign"),
                QStringLiteral("-keyfile"), QStringLiteral("key.pem"), QStringLiteral("-in"), QStringLiteral("request.csr"),
                QStringLiteral("-startdate"), from, QStringLiteral("-enddate"), to, QStringLiteral("-out"), QStringLiteral("cert.pem")},
               dir);
    return readIdentity(dir + QStringLiteral("/cert.pem"), dir + QStringLiteral("/key.pem"));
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

const TestIdentity &loopbackServer30Days()
{
    static const TestIdentity identity = make(QStringLiteral("loopback-server-30-days"),
                                              {QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-days"),
                                               QStringLiteral("30")});
    return identity;
}

const TestIdentity &expiredLoopbackServer()
{
    static const TestIdentity identity = makeDated(QStringLiteral("expired-loopback-server"), QStringLiteral("20200101000000Z"),
                                                   QStringLiteral("20200201000000Z"));
    return identity;
}

} // namespace TestCertificates
