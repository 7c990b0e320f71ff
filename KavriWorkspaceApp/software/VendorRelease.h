#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// The bar vendor's published software: a release and its files.
namespace VendorRelease {

struct Asset {
    QString name;
    QUrl url;
    qint64 size = 0;
    QString version;
    std::optional<QString> sha256;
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

} // namespace VendorRelease
