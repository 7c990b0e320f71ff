#pragma once

#include "core/AppSettings.h"
#include "feeds/PaneContext.h"
#include "views/FormSection.h"

class QLabel;
class QPushButton;

// The Weather page's settings, which the cube's weather card shows too: the location and
// the units, both set once in the Location & Units settings, which "Change…" opens.
class WeatherPane : public FormSection
{
    Q_OBJECT
public:
    explicit WeatherPane(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new WeatherPane(context); }
    // The units row's text, e.g. "°C · 24-hour clock".
    static QString unitsText(AppSettings::Units units, bool clock24h);

    QLabel *unitsLabel() const { return m_unitsText; }
    QPushButton *unitsButton() const { return m_unitsButton; }

private:
    void showSettings();

    AppSettings &m_settings;
    QLabel *m_unitsText;
    QPushButton *m_unitsButton;
};
