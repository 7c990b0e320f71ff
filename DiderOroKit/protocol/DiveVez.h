#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A bar found on the local network (by discovery or added by address).
struct DiveVez
{
    QString serialNo;
    QString version;
    QString ip;
    QString name;
    qint64 tcpPort = 0;

    DiveVez() = default;
    // A port of zero or less stands for the control port.
    DiveVez(QString serialNo, QString version, QString ip, QString name, qint64 tcpPort);

    const QString &id() const { return serialNo; }

    // Keys "serialNo", "version", "ip", "name", "tcpPort"; all five are required to read one.
    QJsonObject toJson() const;
    static std::optional<DiveVez> fromJson(const QJsonValue &value);

    friend bool operator==(const DiveVez &, const DiveVez &) = default;
};

size_t qHash(const DiveVez &bar, size_t seed = 0) noexcept;
