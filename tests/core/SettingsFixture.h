#pragma once

#include "core/AppSettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A secret store for the settings that the test controls: what it holds, whether it
// takes a key, and every key handed to it.
struct FakeSettingsSecrets {
    std::optional<QString> stored;
    SettingsSecrets::Kept answer = SettingsSecrets::Kept::inStore;
    QList<std::optional<QString>> saved;

    SettingsSecrets binding();
};

// A settings folder of its own, with a counter of the writes that reach settings.json.
class SettingsFixture
{
public:
    SettingsFixture();
    ~SettingsFixture();

    QString folder() const { return m_dir.path(); }
    QString file() const { return m_dir.path() + QStringLiteral("/settings.json"); }
    void writeFile(const QByteArray &bytes) const;
    QByteArray fileBytes() const;
    QJsonObject fileObject() const;
    // Names in the folder other than settings.json.
    QStringList otherFiles() const;
    int writes() const;

    std::unique_ptr<AppSettings> open();

    FakeSettingsSecrets secrets;

    // The six keys every file must hold, with values other than the defaults.
    static QJsonObject requiredKeys();
    static QByteArray document(const QJsonObject &object);

private:
    QTemporaryDir m_dir;
};
