#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <qcoro/qcorotask.h>

// Which Android package an APK holds and which version it is, read from the compiled
// (binary XML) manifest inside it. Failures are DiderOroError::protocolError sentences;
// a tool that cannot be started fails with that sentence too.
struct ApkInfo {
    QString package;
    qint64 versionCode = 0; // 0 … 4294967295: the manifest's unsigned 32-bit number
    QString versionName;    // empty when the manifest has none

    // The extracted manifest is kept up to this many bytes; more fails as too large.
    static constexpr qsizetype maxManifestBytes = 4'000'000;
    // An unzip that has not ended by then is stopped; the manifest then counts as missing.
    static constexpr double unzipSeconds = 60;
    static QString standardUnzip() { return QStringLiteral("/usr/bin/unzip"); }

    // Extracts AndroidManifest.xml from the APK at `apkPath` with `unzip -p` and reads it.
    // The wait suspends the caller; the tool runs as a child process. Main thread only.
    static QCoro::Task<ApkInfo> read(QString apkPath, QString unzip = standardUnzip());
    // Reads a binary XML manifest. Pure; never reads outside `data`.
    static ApkInfo parseManifest(QByteArrayView data);

    friend bool operator==(const ApkInfo &, const ApkInfo &) = default;
};
