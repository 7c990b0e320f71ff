/*
 * Lays out a form row with a title, a value and an optional symbol on one line. The symbol view
 * starts hidden, and setSymbol shows it only for a non-empty name.
 */
#include "views/rows/ValueRow.h"

#include "design/DesignKit.h"
#include "design/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>

ValueRow::ValueRow(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_symbol(new SymbolView(this))
    , m_value(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignKit::Spacing::regular);
    m_title->setTextFormat(Qt::PlainText);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setWordWrap(true);
    // The value is right-aligned and takes the stretch, so it sits at the trailing edge and wraps
    // within its own width.
    m_value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_symbol->setSymbolSize(14);
    m_symbol->hide();
    layout->addWidget(m_title, 0, Qt::AlignTop);
    layout->addWidget(m_value, 1);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
}

QString ValueRow::title() const { return m_title->text(); }
QString ValueRow::value() const { return m_value->text(); }
void ValueRow::setValue(const QString &value) { m_value->setText(value); }

void ValueRow::setSymbol(const QString &symbol)
{
    m_symbol->setSymbol(symbol);
    m_symbol->setVisible(!symbol.isEmpty());
}
