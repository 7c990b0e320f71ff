#pragma once

#include <QObject>
#include <QString>

// Tells the hub that a file the configuration is made from was saved (the tide stations,
// the teletext pages). One per process.
class ConfigFilesNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString name = QStringLiteral("QuillmorBarConfigFilesChanged");
    static ConfigFilesNotifier &shared();

Q_SIGNALS:
    void changed();
};
