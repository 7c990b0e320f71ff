#pragma once

#include "views/FormSection.h"

#include <QString>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;

// Rows the settings panes share.
namespace PaneRows {

// A section without header or footer holding one secondary line.
FormSection *note(const QString &text);
// A titled row: the title on the leading side, `content` on the trailing side.
QHBoxLayout *titled(const QString &title, QLayout *content);
QHBoxLayout *titled(const QString &title, QWidget *content);
// A secondary, plain text and a button beside it (a value and the button that changes it).
QHBoxLayout *textAndButton(QLabel *text, QPushButton *button);
// A titled choice added to `section`; its menu.
QComboBox *addPicker(FormSection *section, const QString &title);

} // namespace PaneRows
