// A secret kept as a file, read back through the file backend as the store asks for it.
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "foundation/FileSecretStore.h"
#include "foundation/SecretAccount.h"

#include <QDir>
#include <QFile>

QUILLMOR_FUZZ_TARGET(secretfiles)
{
    FileSecretStore store(fuzz::emptyScratchFolder());
    const SecretAccount slot = SecretAccount::barToken(QStringLiteral("QM0001"));
    QDir().mkpath(store.directory());
    QFile file(store.url(slot));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes);
    file.close();
    (void)store.get(slot);
    (void)store.allAccounts();
}
