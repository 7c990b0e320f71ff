#pragma once

#include "foundation/SecretPatience.h"
#include "foundation/SecretStore.h"

// Secrets in the desktop's keyring (Secret Service: GNOME Keyring, KWallet) through
// QtKeychain, under one service name and the slot's account text.
//
// Every job runs on the keyring thread; callers wait for the answer without an event loop
// of their own, the main thread only briefly (see SecretPatience).
class KeychainSecretStore : public SecretStore
{
public:
    // A lookup's value with the status of the lookup itself.
    struct Read {
        std::optional<QString> value;
        qint32 status = SecretStatus::ok;
    };

    explicit KeychainSecretStore(QString service);

    std::optional<QString> get(const SecretAccount &slot) override { return read(slot).value; }
    qint32 set(const std::optional<QString> &value, const SecretAccount &slot) override;
    QString kind() const override { return QStringLiteral("Keychain"); }
    void startRead(const SecretAccount &slot, std::function<void(std::optional<QString>)> done) override;
    bool answersAtOnce() const override { return false; }

    Read read(const SecretAccount &slot);
    const QString &service() const { return m_service; }

private:
    void startLookup(const SecretAccount &slot, std::function<void(Read)> done);

    const QString m_service;
    SecretPatience m_patience;
};
