/*
 * Small factory functions that build the shared rows of settings panes as layouts or FormSection
 * rows. Each returns a fresh layout or widget for the caller to place, and every label they create
 * is set to plain text so titles are never read as rich text.
 */
#include "views/rows/PaneRows.h"

#include "design/DesignKit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace PaneRows {

FormSection *note(const QString &text)
{
    auto *section = new FormSection;
    auto *line = new QLabel(text);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    DesignKit::style(line, DesignKit::ColorRole::secondaryLabel);
    section->addRow(line);
    return section;
}

QHBoxLayout *titled(const QString &title, QLayout *content)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(DesignKit::Spacing::regular);
    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addStretch(1);
    row->addLayout(content);
    return row;
}

QHBoxLayout *titled(const QString &title, QWidget *content)
{
    auto *box = new QHBoxLayout;
    box->setSpacing(DesignKit::Spacing::regular);
    box->addWidget(content);
    return titled(title, box);
}

QHBoxLayout *textAndButton(QLabel *text, QPushButton *button)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(DesignKit::Spacing::regular);
    text->setTextFormat(Qt::PlainText);
    DesignKit::style(text, DesignKit::ColorRole::secondaryLabel);
    row->addWidget(text);
    row->addWidget(button);
    return row;
}

QComboBox *addPicker(FormSection *section, const QString &title)
{
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addStretch(1);
    auto *menu = new QComboBox;
    // The menu takes the title as its accessible name, because the label beside it is not tied to
    // it as a buddy.
    menu->setAccessibleName(title);
    row->addWidget(menu);
    section->addRow(row);
    return menu;
}

} // namespace PaneRows
