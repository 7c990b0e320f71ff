/*
 * Supports the settings tests. Each fixture owns a temporary folder, builds AppSettings over it,
 * and hands AppSettings a fake secret binding the test controls. The constructor resets a global
 * counter and installs a file-operation table that counts renames landing on settings.json; the
 * destructor puts the real operations back. Because the counter and the table are global, two
 * fixtures alive at once share them, and the first one destroyed removes the table for both.
 */
#include "core/SettingsFixture.h"

#include "foundation/FileOps.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cstring>
#include <unistd.h>

namespace {
// Shared by every fixture in the process; only renames whose target ends in /settings.json raise
// it.
int g_settingsWrites = 0;

int countingRename(const char *from, const char *to)
{
    const size_t n = std::strlen(to);
    constexpr const char suffix[] = "/settings.json";
    // The suffix is 14 characters, since sizeof counts the terminating null.
    // "/tmp/x/settings.json" is counted, while "/tmp/x/settings.json.tmp" and a bare
    // "settings.json" (13 characters) are not. The rename itself always goes through.
    if (n >= sizeof(suffix) - 1 && std::strcmp(to + n - (sizeof(suffix) - 1), suffix) == 0)
        ++g_settingsWrites;
    return FileOps::system().rename(from, to);
}
// Every other operation forwards unchanged to the system operations; the entries follow the field
// order of FileOps::Table.
const FileOps::Table kCounting{
    [](const char *path, int flags, mode_t mode) { return FileOps::system().open(path, flags, mode); },
    [](int fd, const void *data, size_t size) { return FileOps::system().write(fd, data, size); },
    [](int fd) { return FileOps::system().fsync(fd); },
    [](int fd) { return FileOps::system().close(fd); },
    countingRename,
    [](const char *path) { return FileOps::system().unlink(path); },
};
} // namespace

// Loading returns stored. Saving records every key in saved, nullopt included, keeps it unless the
// answer is Kept::nowhere, and returns the answer either way. The lambdas capture this, so the
// binding must not outlive its FakeSettingsSecrets.
SettingsSecrets FakeSettingsSecrets::binding()
{
    return SettingsSecrets{
        [this] { return stored; },
        [this](const std::optional<QString> &key) {
            saved.append(key);
            if (answer != SettingsSecrets::Kept::nowhere)
                stored = key;
            return answer;
        },
    };
}

SettingsFixture::SettingsFixture()
{
    g_settingsWrites = 0;
    FileOps::setForTesting(&kCounting);
}

SettingsFixture::~SettingsFixture()
{
    FileOps::setForTesting(nullptr);
}

void SettingsFixture::writeFile(const QByteArray &bytes) const
{
    Fixture::write(folder(), QStringLiteral("settings.json"), bytes);
}

QByteArray SettingsFixture::fileBytes() const
{
    return Fixture::read(file());
}

QJsonObject SettingsFixture::fileObject() const
{
    // Bytes that are not JSON, or JSON that is not an object, give an empty object.
    return QJsonDocument::fromJson(fileBytes()).object();
}

QStringList SettingsFixture::otherFiles() const
{
    // Hidden names are included so dot-files also show up; the list is sorted by name.
    QStringList names = QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral("settings.json"));
    return names;
}

int SettingsFixture::writes() const
{
    return g_settingsWrites;
}

std::unique_ptr<AppSettings> SettingsFixture::open()
{
    // Each call builds a fresh AppSettings over the same folder and the same fake secrets, as a
    // restart would.
    return std::make_unique<AppSettings>(secrets.binding(), folder());
}

QJsonObject SettingsFixture::requiredKeys()
{
    return QJsonObject{
        {QStringLiteral("locationMode"), QStringLiteral("manual")},
        {QStringLiteral("manualCity"), QStringLiteral("Zwolle")},
        {QStringLiteral("manualLat"), QStringLiteral("52.51")},
        {QStringLiteral("manualLon"), QStringLiteral("6.09")},
        {QStringLiteral("units"), QStringLiteral("imperial")},
        {QStringLiteral("clock24h"), false},
    };
}

QByteArray SettingsFixture::document(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
