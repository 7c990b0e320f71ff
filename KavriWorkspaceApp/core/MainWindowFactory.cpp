#include "MainWindowFactory.h"

#include <QLabel>
#include <QMainWindow>

namespace MainWindowFactory {
namespace {
constexpr QSize kSize(760, 480);
}

QMainWindow *create(AppModel &model, AppSettings &settings)
{
    // The pages of the main window are not built yet; the window says so and nothing more.
    Q_UNUSED(model)
    Q_UNUSED(settings)
    auto *window = new QMainWindow;
    window->setObjectName(QStringLiteral("main"));
    window->setWindowTitle(QStringLiteral("Quillmor"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *note = new QLabel(QStringLiteral("The pages of this window are not here yet."), window);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(note);
    window->resize(kSize);
    return window;
}

} // namespace MainWindowFactory
