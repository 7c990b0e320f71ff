/*
 * Reads and writes single string values in the application's QSettings store, and after each write
 * signals the key on one shared notifier object.
 */
#include "core/shared/UserDefaults.h"

#include <QSettings>

namespace UserDefaults {
namespace {
constexpr auto kOrganisation = "tavelmoor";
constexpr auto kApplication = "KavriWorkspaceMac";
} // namespace

QString string(const QString &key)
{
    const QSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
    return settings.value(key).toString();
}

void setString(const QString &key, const QString &value)
{
    {
        QSettings settings(QString::fromLatin1(kOrganisation), QString::fromLatin1(kApplication));
        settings.setValue(key, value);
    }
    // The inner scope ends the QSettings object first, so its pending write is flushed before
    // listeners react to the key.
    Q_EMIT UserDefaultsChanges::instance().changed(key);
}

} // namespace UserDefaults

UserDefaultsChanges &UserDefaultsChanges::instance()
{
    // Never destroyed: windows may still store a switch while the process ends.
    static UserDefaultsChanges *const changes = new UserDefaultsChanges;
    return *changes;
}
