/*
 * Describes the Monitor page to the hub: id, titles, symbol and description; it sets no pane, feed
 * or secrets and is not served.
 */
#include "feeds/monitor/MonitorPage.h"

#include "core/SymbolName.h"

namespace MonitorPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("monitor");
    page.title = QStringLiteral("Monitor");
    page.apk = QStringLiteral("QuillmorMonitor");
    page.description = QStringLiteral("This computer, live: CPU history, memory, network up and down, disk and the clock.");
    page.symbol = u"waveform.path.ecg"_symbol;
    page.served = false;
    return page;
}

} // namespace MonitorPage
