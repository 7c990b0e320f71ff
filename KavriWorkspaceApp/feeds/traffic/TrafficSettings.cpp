#include "feeds/traffic/TrafficSettings.h"

#include "core/AppSettings.h"
#include "views/FormSection.h"
#include "views/rows/PaneRows.h"

#include <QComboBox>
#include <QVBoxLayout>

TrafficSettings::TrafficSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("trafficSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new FormSection(QStringLiteral("Traffic"));
    m_window = PaneRows::addPicker(section, QStringLiteral("Add up the last"));
    m_window->setObjectName(QStringLiteral("trafficWindow"));
    m_window->addItem(QStringLiteral("Minute"), qint64(1));
    m_window->addItem(QStringLiteral("10 minutes"), qint64(10));
    m_window->addItem(QStringLiteral("Hour"), qint64(60));
    connect(m_window, &QComboBox::activated, this,
            [this](int index) { m_context.settings.setTrafficWindow(m_window->itemData(index).toLongLong()); });
    section->setFooter(QStringLiteral("Only while Traffic is on the bar's screen: the network counters every 5 seconds and Linux's ss "
                                      "tool every 10 seconds for the bytes per app and connection. UDP (calls, some video) counts in "
                                      "the totals, not per app. No packets are captured and nothing needs administrator rights. Host "
                                      "names come from reverse DNS on this computer; nothing else is looked up or sent anywhere."));
    layout->addWidget(section);
    connect(&m_context.settings, &AppSettings::trafficWindowChanged, this, &TrafficSettings::showWindow);
    showWindow();
}

void TrafficSettings::showWindow()
{
    // A window none of the choices names shows no choice.
    m_window->setCurrentIndex(m_window->findData(m_context.settings.trafficWindow()));
}
