#pragma once

#include <QString>

// What the software area needs of every companion page beside its catalogue row
// (PageCatalogue: its id, title and APK name): its package on the bar and the version every
// companion APK of this build carries.
struct BarAppPage {
    // "nl.tavelmoor.quillmor." + the page id.
    static QString packageOf(const QString &page);
    // The version every companion APK of this build carries.
    static inline const QString version = QStringLiteral("2.6");
};
