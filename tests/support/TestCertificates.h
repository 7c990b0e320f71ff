#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A certificate and key for a fake bar, with the fingerprint a client pins.
struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
    QString fingerprint; // SHA-256 of the certificate's DER bytes, 64 upper-case hex digits
};

// Two self-signed identities, made with the openssl tool in the test's temporary folder the
// first time they are asked for; nothing of them is kept in the source tree.
namespace TestCertificates {
const TestIdentity &barA();
const TestIdentity &barB();
// A server at 127.0.0.1 (the address is in the certificate), for HTTPS stubs.
const TestIdentity &loopbackServer();
// The same for the website audit: one valid for 30 days, and one that expired in 2020.
const TestIdentity &loopbackServer30Days();
const TestIdentity &expiredLoopbackServer();
} // namespace TestCertificates
