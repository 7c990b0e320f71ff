#include "views/labels/ConnectionText.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace Spacing = DesignKit::Spacing;

namespace {
// The small symbol scale: a little smaller than the text beside it.
constexpr double kSmallSymbolScale = 0.8;
} // namespace

QString ConnectionText::text(const State &state)
{
    return look(state).text;
}

ConnectionText::Look ConnectionText::look(const State &state)
{
    using DesignKit::ColorRole;
    switch (state.link) {
    case Link::stopped:
        return {state.barSelected ? QStringLiteral("Not connected") : QStringLiteral("No DiveVez"),
                u"exclamationmark.circle.fill"_symbol, ColorRole::orange};
    case Link::connecting:
        return {QStringLiteral("Connecting…"), u"circle.dotted"_symbol, ColorRole::secondaryLabel};
    case Link::connected:
        return {QStringLiteral("Connected"), u"circle.fill"_symbol, ColorRole::green};
    case Link::reconnecting:
        return {QStringLiteral("Reconnecting…"), u"circle.dotted"_symbol, ColorRole::secondaryLabel};
    case Link::certificateChanged:
        return {QStringLiteral("Certificate changed"), u"exclamationmark.triangle.fill"_symbol, ColorRole::orange};
    }
    return {};
}

ConnectionText::ConnectionText(QWidget *parent)
    : QWidget(parent)
    , m_symbol(new SymbolView(this))
    , m_text(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing::tight);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    m_text->setTextFormat(Qt::PlainText);
    setFontRole(DesignKit::FontRole::body);
    render();
}

void ConnectionText::setState(const State &state)
{
    if (state == m_state)
        return;
    m_state = state;
    render();
}

void ConnectionText::setFontRole(DesignKit::FontRole role)
{
    DesignKit::style(m_text, role, DesignKit::ColorRole::secondaryLabel);
    m_symbol->setSymbolSize(qRound(QFontMetrics(DesignKit::font(role)).height() * kSmallSymbolScale));
}

void ConnectionText::render()
{
    const Look l = look(m_state);
    m_symbol->setSymbol(l.symbol);
    m_symbol->setColorRole(l.color);
    m_text->setText(l.text);
    // One element for screen readers: the word says it all.
    setAccessibleName(l.text);
}
