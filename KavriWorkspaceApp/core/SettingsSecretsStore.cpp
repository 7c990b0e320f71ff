#include "SettingsSecrets.h"

// STUB until the secret store lands: reads nothing and keeps nothing, so a typed key lives
// for this run only and the settings pane says so. Replace with Store::shared() calls.
SettingsSecrets SettingsSecrets::fromStore()
{
    return SettingsSecrets{
        [] { return std::optional<QString>(); },
        [](const std::optional<QString> &key) {
            return key ? SettingsSecrets::Kept::nowhere : SettingsSecrets::Kept::inStore;
        },
    };
}
