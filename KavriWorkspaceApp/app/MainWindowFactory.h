#pragma once

class AppModel;
class AppSettings;
class QMainWindow;

// Builds the main window: the one place that knows what goes into it.
namespace MainWindowFactory {
// A new main window over the model and settings, with object name "main"; not shown
// yet. It deletes itself when closed.
QMainWindow *create(AppModel &model, AppSettings &settings);
} // namespace MainWindowFactory
