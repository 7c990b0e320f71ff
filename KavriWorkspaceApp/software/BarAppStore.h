#pragma once

#include <QString>

// The bar vendor's app catalogue.
namespace BarAppStore {

// One app of the catalogue.
struct StoreApp {
    QString package;
    QString name;
    QString versionName;
    qint64 versionCode = 0;
    QString summary;
    QString changeLog;
    QString iconURL;
    friend bool operator==(const StoreApp &, const StoreApp &) = default;
};

} // namespace BarAppStore
