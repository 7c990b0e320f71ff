// "contacts.json" as the People window loads it at start.
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "people/ContactStore.h"

QUILLMOR_FUZZ_TARGET(contacts)
{
    const QString path = fuzz::scratchFile(QStringLiteral("contacts.json"), bytes);
    const ContactStore store(path.section(QLatin1Char('/'), 0, -2));
    (void)store.contacts();
}
