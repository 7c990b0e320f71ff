#include "AppModel.h"

// Placeholder: finding, adding and pairing bars.
void AppModel::scan() {}
void AppModel::addDiveVez(const QString &) {}
void AppModel::pair(const DiveVez &) {}
void AppModel::unpair(const Store::PairedDiveVez &) {}
void AppModel::refreshModules() {}
void AppModel::loadCachedModules() {}
void AppModel::confirmAddress(const QString &, const Store::PairedDiveVez &) {}
void AppModel::reportSecretMigration() {}
