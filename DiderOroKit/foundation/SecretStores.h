#pragma once

#include <QString>

#include <functional>
#include <memory>

class QDBusConnection;
class QProcessEnvironment;
class SecretStore;

// Picks the secret backend once per process.
//
// "QUILLMOR_FILE_SECRETS" set to exactly "1" means files; otherwise "QUILLMOR_KEYCHAIN"
// set to exactly "1" means the keyring; otherwise the keyring when the session bus offers
// Secret Service, else files. Files win when both variables are "1".
class SecretStores
{
public:
    enum class Choice { Files, Keyring };

    static QString service() { return QStringLiteral("com.tavelmoor.kavriworkspacemac"); }

    static std::shared_ptr<SecretStore> makeDefault(const QString &fileDirectory);
    // The decision alone; `keyringOffered` is asked only when the environment leaves it open.
    static Choice choose(const QProcessEnvironment &environment, const std::function<bool()> &keyringOffered);

    // True when the session bus has, or can start, an owner of "org.freedesktop.secrets".
    static bool sessionBusOffersSecretService();
    static bool busOffersSecretService(const QDBusConnection &bus);
};
