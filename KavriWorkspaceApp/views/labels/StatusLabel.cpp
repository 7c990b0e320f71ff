#include "views/labels/StatusLabel.h"

#include "design/DesignKit.h"
#include "design/SymbolView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace Spacing = DesignKit::Spacing;

namespace {
}

StatusLabel::StatusLabel(const QString &text, StatusKind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_symbol(new SymbolView(this))
    , m_text(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing::compact);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);

    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_text->setText(text);

    const QFont callout = DesignKit::font(DesignKit::FontRole::callout);
    m_symbol->setSymbolSize(QFontMetrics(callout).height());
    refresh();
}

QString StatusLabel::text() const
{
    return m_text->text();
}

void StatusLabel::setText(const QString &text)
{
    m_text->setText(text);
    refresh();
}

void StatusLabel::setKind(StatusKind kind)
{
    m_kind = kind;
    refresh();
}

void StatusLabel::refresh()
{
    const StatusKindLook look = StatusKinds::look(m_kind);
    m_symbol->setSymbol(look.symbol);
    m_symbol->setColorRole(look.color);
    DesignKit::style(m_text, DesignKit::FontRole::callout,
                     m_kind == StatusKind::info ? DesignKit::ColorRole::secondaryLabel : DesignKit::ColorRole::label);
    // Symbol and text are read as one element that starts with the kind's word.
    const QString spoken = StatusKinds::spokenLabel(m_kind, m_text->text());
    setAccessibleName(spoken);
    m_text->setAccessibleName(spoken);
}
