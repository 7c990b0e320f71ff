/*
 * Chooses between the keyring and the file backend. Environment flags decide first; otherwise the
 * session bus is asked, with a one-second bound per call, whether an owner of the Secret Service
 * name is running or can be started. choose() receives the bus probe as a function and calls it
 * only when neither flag is "1".
 */
#include "foundation/SecretStores.h"

#include "foundation/FileSecretStore.h"
#include "foundation/KeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcessEnvironment>

namespace {
const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");
// A bus that does not answer this quickly is treated as offering nothing.
constexpr int kBusCallTimeoutMs = 1000;

bool envFlagOn(const QProcessEnvironment &environment, const QString &name)
{
    // Only the exact text "1" counts; "true", "yes" or an unset variable all read as off.
    return environment.value(name) == QLatin1String("1");
}

// Calls a method of the bus itself; empty on any failure.
QVariant askBus(const QDBusConnection &bus, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, kBusCallTimeoutMs);
    // An error reply, a timeout or a reply with no arguments gives an invalid QVariant, which the
    // callers read as false or as an empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst();
}
} // namespace

SecretStores::Choice SecretStores::choose(const QProcessEnvironment &environment, const std::function<bool()> &keyringOffered)
{
    if (envFlagOn(environment, QStringLiteral("QUILLMOR_FILE_SECRETS")))
        return Choice::Files;
    if (envFlagOn(environment, QStringLiteral("QUILLMOR_KEYCHAIN")))
        return Choice::Keyring;
    return keyringOffered() ? Choice::Keyring : Choice::Files;
}

std::shared_ptr<SecretStore> SecretStores::makeDefault(const QString &fileDirectory)
{
    if (choose(QProcessEnvironment::systemEnvironment(), &SecretStores::sessionBusOffersSecretService) == Choice::Keyring)
        return std::make_shared<KeychainSecretStore>(service());
    return std::make_shared<FileSecretStore>(fileDirectory);
}

bool SecretStores::sessionBusOffersSecretService()
{
    return busOffersSecretService(QDBusConnection::sessionBus());
}

bool SecretStores::busOffersSecretService(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return false;
    // A running owner answers at once; otherwise an activatable name means the bus can start one
    // when it is first used.
    if (askBus(bus, QStringLiteral("NameHasOwner"), {kSecretServiceName}).toBool())
        return true;
    return askBus(bus, QStringLiteral("ListActivatableNames")).toStringList().contains(kSecretServiceName);
}
