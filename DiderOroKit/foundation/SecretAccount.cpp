/*
 * Turns a secret slot into its three texts: the account key a backend stores it under, the label a
 * keyring shows, and a description for logs that leaves out network names and serials. It also
 * checks the form of bar serials. account() and label() both switch on the kind, and each kind has
 * its own account prefix before the first colon.
 */
#include "foundation/SecretAccount.h"

#include <QRegularExpression>

namespace {
// The en dash with a space on each side, as every label has it.
const QString kLabelPrefix = QStringLiteral("Quillmor \u2013 ");
} // namespace

QString SecretAccount::account() const
{
    switch (m_kind) {
    case Kind::BarToken:
        return QStringLiteral("bar-token:") + m_subject;
    case Kind::BarKey:
        return QStringLiteral("bar-key:") + m_subject;
    case Kind::Hotspot:
        return QStringLiteral("bar-hotspot:") + m_subject;
    case Kind::Wifi:
        // The serial and the network name are joined by colons. For example, serial AB12 and
        // network Home give wifi:AB12:Home. SecretMigration::parse splits at the first colon after
        // the kind, so a network name may contain colons but a serial may not.
        return QStringLiteral("wifi:") + m_subject + QLatin1Char(':') + m_ssid;
    case Kind::Api:
        return QStringLiteral("api:") + m_subject;
    case Kind::OAuth:
        return QStringLiteral("oauth:") + m_subject;
    }
    // Reached only when m_kind holds a value outside the enumerators; the result is then an empty
    // text.
    return {};
}

QString SecretAccount::label() const
{
    switch (m_kind) {
    case Kind::BarToken:
        return kLabelPrefix + QStringLiteral("bar pairing token");
    case Kind::BarKey:
        return kLabelPrefix + QStringLiteral("bar apps data key");
    case Kind::Hotspot:
        return kLabelPrefix + QStringLiteral("bar hotspot password");
    case Kind::Wifi:
        // Unlike description(), the label names the network. Network Home gives the prefix
        // followed by Wi-Fi password (Home).
        return kLabelPrefix + QStringLiteral("Wi-Fi password (") + m_ssid + QLatin1Char(')');
    case Kind::Api:
        return kLabelPrefix + m_subject + QStringLiteral(" API key");
    case Kind::OAuth:
        return kLabelPrefix + m_subject + QStringLiteral(" sign-in");
    }
    return {};
}

QString SecretAccount::description() const
{
    // Network names and the serials beside them stay out of logs and reports.
    if (m_kind == Kind::Wifi)
        return QStringLiteral("wifi:<serial>:<ssid>");
    return account();
}

bool SecretAccount::isValidSerial(const QString &text)
{
    // Anchored, so the whole text must match: AB12 passes, while AB1, AB-12 or a 65-character
    // serial fail.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]{4,64}")));
    return pattern.match(text).hasMatch();
}
