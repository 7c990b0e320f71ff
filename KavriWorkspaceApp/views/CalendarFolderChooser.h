#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// The chooser of calendar folders: a vdir folder or one holding several. Non-modal; yields
// the chosen path, or nothing when cancelled or when the dialog goes with its parent.
namespace CalendarFolderChooser {

QCoro::Task<std::optional<QString>> choose(QWidget *parent);

} // namespace CalendarFolderChooser
