/*
 * Opens a non-native directory dialog without blocking and suspends the coroutine on a OneShot.
 * The OneShot is finished with the path chosen, or with nothing when the dialog is rejected or
 * destroyed.
 */
#include "views/CalendarFolderChooser.h"

#include "foundation/OneShot.h"

#include <QFileDialog>
#include <QPointer>

namespace CalendarFolderChooser {

QCoro::Task<std::optional<QString>> choose(QWidget *parent)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QStringLiteral("Choose Calendars"));
    // The dialog deletes itself when closed; the QPointer guards the pointer meanwhile.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    // Our own dialog, so the .ics files show beside the folders they are in.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(QStringLiteral("Calendars (*.ics)"));
    const OneShot<std::optional<QString>> picked;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [picked](const QString &path) { picked.finish(path); });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [picked] { picked.finish(std::nullopt); });
    // No context object, so this still runs when the dialog is destroyed along with its parent and
    // yields nothing.
    QObject::connect(dialog, &QObject::destroyed, [picked] { picked.finish(std::nullopt); });
    // open() returns at once; the wait happens at the co_await below.
    dialog->open();
    std::optional<QString> path = co_await picked;
    co_return path;
}

} // namespace CalendarFolderChooser
