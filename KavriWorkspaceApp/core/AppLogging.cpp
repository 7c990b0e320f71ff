/*
 * Defines the logging category objects that the header declares, each with its "quillmor." name as
 * the rule key for QT_LOGGING_RULES.
 */
#include "core/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "quillmor.app")
Q_LOGGING_CATEGORY(lcMacAudio, "quillmor.audio")
Q_LOGGING_CATEGORY(lcHelpWindow, "quillmor.helpwindow")
Q_LOGGING_CATEGORY(lcIcons, "quillmor.icons")
Q_LOGGING_CATEGORY(lcMainWindow, "quillmor.mainwindow")
Q_LOGGING_CATEGORY(lcAppleMusic, "quillmor.music")
Q_LOGGING_CATEGORY(lcReorder, "quillmor.reorder")
Q_LOGGING_CATEGORY(lcSettings, "quillmor.settings")
Q_LOGGING_CATEGORY(lcSettingsWindow, "quillmor.settingswindow")
Q_LOGGING_CATEGORY(lcSingleInstance, "quillmor.singleinstance")
Q_LOGGING_CATEGORY(lcSymbols, "quillmor.symbols")
Q_LOGGING_CATEGORY(lcVendorHosts, "quillmor.vendorhosts")
