#include "feeds/ConfigFilesNotifier.h"

ConfigFilesNotifier &ConfigFilesNotifier::shared()
{
    static ConfigFilesNotifier notifier;
    return notifier;
}
