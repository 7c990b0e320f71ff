#include "views/SearchField.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"

#include <QAction>

SearchField::SearchField(const QString &prompt, QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(prompt);
    setAccessibleName(prompt);
    setClearButtonEnabled(true);
    DesignKit::style(this, DesignKit::FontRole::callout);
    addAction(SymbolIcons::icon(u"magnifyingglass"_symbol, DesignKit::ColorRole::secondaryLabel), QLineEdit::LeadingPosition);
    connect(this, &QLineEdit::textEdited, this, &SearchField::searchTextChanged);
}

void SearchField::setSearchText(const QString &text)
{
    if (this->text() != text)
        setText(text);
}
