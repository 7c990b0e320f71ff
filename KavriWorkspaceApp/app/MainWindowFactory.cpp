/*
 * Wraps the model binding for the model and settings in a ContentView that deletes itself on
 * close; the caller shows it.
 */
#include "app/MainWindowFactory.h"

#include "mainwindow/ContentView.h"
#include "mainwindow/bindings/ModelBinding.h"

namespace MainWindowFactory {

QMainWindow *create(AppModel &model, AppSettings &settings)
{
    auto *window = new ContentView(ModelBinding::mainWindow(model, settings));
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

} // namespace MainWindowFactory
