#include "window/HelpButton.h"

#include "design/SymbolIcons.h"
#include "window/HelpWindow.h"

namespace {
constexpr int kSymbolSide = 20;
}

HelpButton::HelpButton(HelpTopic topic, QWidget *parent)
    : QToolButton(parent)
    , m_topic(topic)
{
    setAutoRaise(true);
    setIcon(SymbolIcons::icon(u"questionmark.circle"_symbol));
    setIconSize(QSize(kSymbolSide, kSymbolSide));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTopic(topic);
    connect(this, &QToolButton::clicked, this, [this] { HelpWindow::open(m_topic); });
}

void HelpButton::setTopic(HelpTopic topic)
{
    m_topic = topic;
    // The tooltip and the spoken label follow the topic, so they always name what opens.
    setToolTip(HelpTopics::title(topic));
    setAccessibleName(QStringLiteral("Help: ") + HelpTopics::title(topic));
}
