#pragma once

#include "settings/SettingsPane.h"

#include <QByteArray>

class AppSettings;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The "Location & Units" tab: where this computer counts as being (its own time zone's place,
// or a city with optional coordinates) and how temperatures and times are shown. Every
// change goes into the settings at once, keystroke by keystroke, and each rewrites the file.
class LocationSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    static constexpr int height = 400;

    // `timeZone`: the identifier shown while the place is this computer's own.
    explicit LocationSettingsPane(AppSettings &settings, QByteArray timeZone = currentTimeZone(), QWidget *parent = nullptr);

    static QByteArray currentTimeZone();

    QRadioButton *sameAsComputer() const { return m_auto; }
    QRadioButton *cityIChoose() const { return m_manual; }
    QLineEdit *cityField() const { return m_city; }
    QLineEdit *latitudeField() const { return m_lat; }
    QLineEdit *longitudeField() const { return m_lon; }
    QLabel *timeZoneValue() const { return m_timeZone; }
    QRadioButton *celsius() const { return m_celsius; }
    QRadioButton *fahrenheit() const { return m_fahrenheit; }
    QCheckBox *clock24h() const { return m_clock24h; }

private:
    void showSettings();

    AppSettings &m_settings;
    QRadioButton *m_auto;
    QRadioButton *m_manual;
    QWidget *m_fields;
    QLineEdit *m_city;
    QLineEdit *m_lat;
    QLineEdit *m_lon;
    QWidget *m_timeZoneRow;
    QLabel *m_timeZone;
    QRadioButton *m_celsius;
    QRadioButton *m_fahrenheit;
    QCheckBox *m_clock24h;
};
