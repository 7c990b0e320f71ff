#pragma once

#include <QList>
#include <QString>

#include <optional>

// One companion page as the software area installs it: its id (in the package name, the
// data server's routes and as the key of everything per page), the name shown for it and its
// APK's file name without ".apk". Read from the page catalogue.
struct BarAppPage {
    QString page;
    QString label;
    QString apk;

    // The companion pages, in the catalogue's order.
    static QList<BarAppPage> all();
    // The row of `page`, compared exactly; none for an id not in the catalogue.
    static std::optional<BarAppPage> find(const QString &page);
    // "nl.tavelmoor.quillmor." + the page id.
    static QString packageOf(const QString &page);
    // The version every companion APK of this build carries.
    static inline const QString version = QStringLiteral("2.6");
};
