#pragma once

#include <QHashFunctions>
#include <QString>

// The slot of one secret: which bar, network or service it belongs to.
//
// The account text is the key a backend stores it under; the label is what a keyring shows
// beside it; the description goes into log lines and migration reports and never names a
// network.
class SecretAccount
{
public:
    enum class Kind { BarToken, BarKey, Hotspot, Wifi, Api, OAuth };

    static SecretAccount barToken(const QString &serial) { return {Kind::BarToken, serial, {}}; }
    static SecretAccount barKey(const QString &serial) { return {Kind::BarKey, serial, {}}; }
    static SecretAccount hotspot(const QString &serial) { return {Kind::Hotspot, serial, {}}; }
    static SecretAccount wifi(const QString &serial, const QString &ssid) { return {Kind::Wifi, serial, ssid}; }
    static SecretAccount api(const QString &name) { return {Kind::Api, name, {}}; }
    static SecretAccount oauth(const QString &name) { return {Kind::OAuth, name, {}}; }

    Kind kind() const { return m_kind; }
    // The serial of a bar slot, or the name of an api or oauth slot.
    const QString &subject() const { return m_subject; }
    // The network name of a wifi slot; empty for the others.
    const QString &ssid() const { return m_ssid; }

    QString account() const;
    QString label() const;
    QString description() const;

    // The form of a bar serial the migration accepts: 4 to 64 ASCII letters and digits.
    static bool isValidSerial(const QString &text);

    friend bool operator==(const SecretAccount &a, const SecretAccount &b)
    {
        return a.m_kind == b.m_kind && a.m_subject == b.m_subject && a.m_ssid == b.m_ssid;
    }
    friend size_t qHash(const SecretAccount &slot, size_t seed = 0)
    {
        return qHashMulti(seed, int(slot.m_kind), slot.m_subject, slot.m_ssid);
    }

private:
    SecretAccount(Kind kind, QString subject, QString ssid)
        : m_kind(kind), m_subject(std::move(subject)), m_ssid(std::move(ssid)) {}

    Kind m_kind;
    QString m_subject;
    QString m_ssid;
};
