/*
 * The default read answers at once, calling done with get()'s result before returning.
 */
#include "foundation/SecretStore.h"

SecretStore::~SecretStore() = default;

void SecretStore::startRead(const SecretAccount &slot, std::function<void(std::optional<QString>)> done)
{
    done(get(slot));
}
