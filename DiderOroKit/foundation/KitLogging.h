#pragma once

#include <QLoggingCategory>

// The kit's logging categories, all under "quillmor.". Debug output of the chatty ones
// (the bar protocol, the store and the keyring) is off unless QT_LOGGING_RULES turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcAppleMusic)
Q_DECLARE_LOGGING_CATEGORY(lcPactl)
Q_DECLARE_LOGGING_CATEGORY(lcCalendars)
Q_DECLARE_LOGGING_CATEGORY(lcDeployPackager)
Q_DECLARE_LOGGING_CATEGORY(lcDeviceImage)
Q_DECLARE_LOGGING_CATEGORY(lcImageCodec)
Q_DECLARE_LOGGING_CATEGORY(lcKeyring)
Q_DECLARE_LOGGING_CATEGORY(lcNetworkStats)
Q_DECLARE_LOGGING_CATEGORY(lcPowerEvents)
Q_DECLARE_LOGGING_CATEGORY(lcDiveVezClient)
Q_DECLARE_LOGGING_CATEGORY(lcDiveVezLink)
Q_DECLARE_LOGGING_CATEGORY(lcDiveVezSession)
Q_DECLARE_LOGGING_CATEGORY(lcMonitorBeacon)
Q_DECLARE_LOGGING_CATEGORY(lcHttpListener)
Q_DECLARE_LOGGING_CATEGORY(lcMonitorServer)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcSecrets)
Q_DECLARE_LOGGING_CATEGORY(lcSystemStats)
Q_DECLARE_LOGGING_CATEGORY(lcToolRunner)
Q_DECLARE_LOGGING_CATEGORY(lcZipWriter)
