#include "app/MainWindowFactory.h"

#include "mainwindow/ContentView.h"

namespace MainWindowFactory {

QMainWindow *create(AppModel &model, AppSettings &settings)
{
    auto *window = new ContentView(model, settings);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

} // namespace MainWindowFactory
