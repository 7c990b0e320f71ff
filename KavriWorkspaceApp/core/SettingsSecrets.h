#pragma once

#include <QString>

#include <functional>
#include <optional>

class Store;

// How the settings reach the one secret they own, the AccuWeather key (the named API key
// "accuweather"): the secret store first, the secret files when the store refuses it.
// Tests hand in their own pair; fromStore() binds the real store.
struct SettingsSecrets {
    // Where a saved key ended up.
    enum class Kept {
        inStore,  // the store took it (or removed it)
        inFiles,  // the store refused; the file secret backend took it
        nowhere,  // neither did
    };

    // The stored key, trimmed; none when there is none.
    std::function<std::optional<QString>()> loadAccuWeatherKey;
    // Stores the key at once (never deferred); none removes it.
    std::function<Kept(const std::optional<QString> &key)> saveAccuWeatherKey;

    // The store's backend; when that is the keyring and it refuses the key, the secret
    // files beside it. `store` must outlive the pair.
    static SettingsSecrets fromStore(Store &store);
    static SettingsSecrets fromStore(); // Store::shared()
};
