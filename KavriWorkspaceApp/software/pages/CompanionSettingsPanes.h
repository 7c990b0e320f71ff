#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class AppModel;
class AppSettings;
class QWidget;

// The settings panes of the companion pages, by page id. A feed or a card kind contributes
// its own pane here; the Apps page asks for the selected page's pane. Panes bind to the
// model and the settings themselves and live as long as the widget they return.
namespace CompanionSettingsPanes {

struct Context {
    AppModel &model;
    AppSettings &settings;
};
using Factory = std::function<QWidget *(const Context &)>;

// A later registration for the same page replaces the earlier one.
void registerPane(const QString &page, Factory factory);
bool isRegistered(const QString &page);
// The registered pane of `page`; null when none is registered.
QWidget *make(const QString &page, const Context &context);

// The pages whose settings are a pane of their feed or their card kind, not a section of
// the Apps page's own.
QStringList panePages();
// What such a page shows until its pane is registered.
QString notYetText();

} // namespace CompanionSettingsPanes
