#include "mainwindow/StatusStrip.h"

#include "design/DesignKit.h"
#include "design/SymbolView.h"
#include "views/labels/ElidedLabel.h"
#include "views/labels/StatusKind.h"

#include <QFontMetrics>
#include <QHBoxLayout>

StatusStrip::StatusStrip(QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(this))
    , m_line(new ElidedLabel(this))
{
    setObjectName(QStringLiteral("statusStrip"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(DesignKit::Spacing::compact, 0, DesignKit::Spacing::compact, 0);
    layout->setSpacing(DesignKit::Spacing::compact);
    const StatusKindLook failed = StatusKinds::look(StatusKind::failed);
    m_symbol->setSymbol(failed.symbol);
    m_symbol->setColorRole(failed.color);
    m_symbol->setSymbolSize(QFontMetrics(font()).height());
    m_symbol->hide();
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_line->setObjectName(QStringLiteral("statusLine"));
    // A sentence: cut after a whole word, never in the middle of one.
    m_line->setCut(ElidedLabel::Cut::atWord);
    layout->addWidget(m_line, 1, Qt::AlignVCenter);
    refresh();
}

void StatusStrip::setSource(Source source)
{
    m_source = std::move(source);
    refresh();
}

void StatusStrip::refresh()
{
    const State s = m_source ? m_source() : State{};
    m_line->setText(s.statusLine);
    m_line->setToolTip(DesignKit::toolTip(s.statusLine));
    m_symbol->setVisible(s.failed);
    setAccessibleName(s.failed ? StatusKinds::spokenLabel(StatusKind::failed, s.statusLine) : s.statusLine);
}
