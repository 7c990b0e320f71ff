#pragma once

#include "views/FormSection.h"

#include <QString>

class QComboBox;
class QHBoxLayout;
class QLayout;

// Rows the settings panes share.
namespace PaneRows {

// A section without header or footer holding one secondary line.
FormSection *note(const QString &text);
// A titled row: the title on the leading side, `content` on the trailing side.
QHBoxLayout *titled(const QString &title, QLayout *content);
QHBoxLayout *titled(const QString &title, QWidget *content);
// A titled choice added to `section`; its menu.
QComboBox *addPicker(FormSection *section, const QString &title);

} // namespace PaneRows
