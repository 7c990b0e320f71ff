/*
 * Builds the Weather settings section. It adds the location summary row when the context supplies
 * one, and a Units row showing °C or °F and the clock format. Its "Change…" button calls the
 * context's openLocationSettings. The units text is rebuilt from the AppSettings reference
 * whenever the units or the clock setting changes.
 */
#include "feeds/weather/WeatherPane.h"

#include "views/rows/PaneRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

WeatherPane::WeatherPane(const PaneContext &context, QWidget *parent)
    : FormSection(QStringLiteral("Weather"), parent)
    , m_settings(context.settings)
    , m_unitsText(new QLabel)
    , m_unitsButton(new QPushButton(QStringLiteral("Change…")))
{
    setObjectName(QStringLiteral("weatherSettings"));
    // The summary row exists only when the context gives a factory for it.
    if (context.locationSummary)
        addRow(context.locationSummary());

    // Keeps Enter pressed elsewhere in the form from triggering the button.
    m_unitsButton->setAutoDefault(false);
    addRow(PaneRows::titled(QStringLiteral("Units"), PaneRows::textAndButton(m_unitsText, m_unitsButton)));
    // The opener is captured by value; an empty one makes the click do nothing.
    connect(m_unitsButton, &QPushButton::clicked, this, [open = context.openLocationSettings] {
        if (open)
            open();
    });
    // The text combines both settings, so a change to either rebuilds it.
    connect(&m_settings, &AppSettings::unitsChanged, this, &WeatherPane::showSettings);
    connect(&m_settings, &AppSettings::clock24hChanged, this, &WeatherPane::showSettings);
    setFooter(QStringLiteral("Location and units are set once, in Settings → Location & Units."));
    // Fills the label once, before any change signal arrives.
    showSettings();
}

QString WeatherPane::unitsText(AppSettings::Units units, bool clock24h)
{
    // Any units other than imperial show °C. Example: imperial with clock24h false gives "°F ·
    // 12-hour clock".
    return (units == AppSettings::Units::imperial ? QStringLiteral("°F") : QStringLiteral("°C")) + QStringLiteral(" · ")
           + (clock24h ? QStringLiteral("24-hour") : QStringLiteral("12-hour")) + QStringLiteral(" clock");
}

void WeatherPane::showSettings()
{
    m_unitsText->setText(unitsText(m_settings.units(), m_settings.clock24h()));
}
