#pragma once

#include <QLoggingCategory>

// The application's logging categories, all under "quillmor.". Debug output of the chatty ones
// (the bar protocol, the store and the keyring) is off unless QT_LOGGING_RULES turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcAdb)
Q_DECLARE_LOGGING_CATEGORY(lcMacAudio)
Q_DECLARE_LOGGING_CATEGORY(lcHelpWindow)
Q_DECLARE_LOGGING_CATEGORY(lcIcons)
Q_DECLARE_LOGGING_CATEGORY(lcMainWindow)
Q_DECLARE_LOGGING_CATEGORY(lcPushRouter)
Q_DECLARE_LOGGING_CATEGORY(lcCards)
Q_DECLARE_LOGGING_CATEGORY(lcReorder)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcSettingsWindow)
Q_DECLARE_LOGGING_CATEGORY(lcSingleInstance)
Q_DECLARE_LOGGING_CATEGORY(lcVendorHosts)
Q_DECLARE_LOGGING_CATEGORY(lcBarData)
