#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Android's binary XML as the build tools write it, built piece by piece so a test can
// make a sound manifest or bend any field of one.
namespace BinaryXml {

constexpr quint32 noString = 0xFFFFFFFF;
constexpr quint32 versionCodeId = 0x0101021B;
constexpr quint32 versionNameId = 0x0101021C;

struct Attribute {
    quint32 name = 0;
    quint32 raw = noString;
    quint32 data = 0;
};

void put16(QByteArray &bytes, qsizetype at, quint32 value);
void put32(QByteArray &bytes, qsizetype at, quint32 value);

// A pool of `strings`; `claimedCount` (when not negative) replaces the count it declares.
QByteArray stringPool(const QStringList &strings, bool utf8, qint64 claimedCount = -1);
QByteArray resourceMap(const QList<quint32> &ids);
QByteArray element(quint32 name, const QList<Attribute> &attributes);
// The outer chunk around `chunks`.
QByteArray document(const QList<QByteArray> &chunks);

// A manifest of `package` with the version code and name, the way aapt lays one out.
QByteArray manifest(const QString &package, quint32 versionCode, const QString &versionName, bool utf8 = true);
// An APK (a ZIP archive) holding `manifestBytes` as AndroidManifest.xml, written to `path`.
bool writeApk(const QString &path, const QByteArray &manifestBytes);

} // namespace BinaryXml
