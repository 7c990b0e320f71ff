#pragma once

#include <QString>
#include <QUrl>

// The About Quillmor panel: what the application is, where its source lives, how to reach
// its makers, and that it is not the bar maker's software.
namespace AboutPanel {
QUrl repoURL();
// The panel's text, centred, in the small font, with its two links.
QString credits();
QString rightsNotice();
// Opens the panel, or brings the open one forward; never waits for it to close.
void show();
} // namespace AboutPanel
