#pragma once

#include <QString>

#include <functional>
#include <initializer_list>

class ActivityInspectorHost;
class AppModel;
class ConnectView;
class ConnectionBadge;
class DetailRouter;
class QObject;
class SidebarView;

// Ties the views of the main window to the model: each view reads its state from the model
// (ViewStates), is redrawn when a member it shows changes, and turns its requests into the
// model's operations. A binding lasts as long as its view.
namespace ModelBinding {
using ModelSignal = void (AppModel::*)();

// Calls `refresh` whenever one of the model's `changes` fires, while `context` lives.
void refreshOn(AppModel &model, QObject *context, std::initializer_list<ModelSignal> changes,
               const std::function<void()> &refresh);

void bindSidebar(SidebarView &sidebar, AppModel &model);
void bindRouter(DetailRouter &router, AppModel &model);
void bindConnectView(ConnectView &view, AppModel &model);
void bindBadge(ConnectionBadge &badge, AppModel &model);
void bindActivity(ActivityInspectorHost &host, AppModel &model);
} // namespace ModelBinding
