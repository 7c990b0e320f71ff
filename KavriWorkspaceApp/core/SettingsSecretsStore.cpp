#include "core/SettingsSecrets.h"

#include "foundation/FileSecretStore.h"
#include "foundation/Store.h"

namespace {
const QString kName = QStringLiteral("accuweather");

bool keyringInUse(const Store &store)
{
    return store.secrets().kind() != QLatin1String("files");
}
} // namespace

SettingsSecrets SettingsSecrets::fromStore()
{
    return fromStore(Store::shared());
}

// Never settings.json: a key the keyring refuses goes to the owner-only secret files.
SettingsSecrets SettingsSecrets::fromStore(Store &store)
{
    return SettingsSecrets{
        [&store]() -> std::optional<QString> {
            if (const auto key = store.loadSecret(kName))
                return key;
            if (!keyringInUse(store))
                return std::nullopt;
            // A key the keyring refused in an earlier run waits in the secret files.
            const auto waiting = FileSecretStore(store.directory()).get(Store::account(kName));
            if (!waiting || waiting->trimmed().isEmpty())
                return std::nullopt;
            return waiting->trimmed();
        },
        [&store](const std::optional<QString> &key) {
            const bool stored = store.setSecret(key, Store::account(kName), false) == 0;
            if (!keyringInUse(store))
                return stored ? Kept::inStore : Kept::nowhere;
            FileSecretStore files(store.directory());
            if (stored) {
                files.set(std::nullopt, Store::account(kName)); // no stale copy beside the keyring's
                return Kept::inStore;
            }
            return files.set(key, Store::account(kName)) == 0 ? Kept::inFiles : Kept::nowhere;
        },
    };
}
