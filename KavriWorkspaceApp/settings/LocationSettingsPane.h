#pragma once

#include "settings/SettingsPane.h"

#include <QByteArray>
#include <QTimer>

#include <optional>

class AppSettings;
class StatusLabel;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The "Location & Units" tab: where this computer counts as being (its own time zone's place,
// or a city with optional coordinates) and how temperatures and times are shown. Every
// change goes into the settings at once, keystroke by keystroke, and each rewrites the file.
// A coordinate out of its range is said beside its field; a second after the typing stops,
// a typed city is looked up (placeLookupRequested) and what was found is said below it.
class LocationSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    static constexpr int height = 400;

    // `timeZone`: the identifier shown while the place is this computer's own.
    explicit LocationSettingsPane(AppSettings &settings, QByteArray timeZone = currentTimeZone(), QWidget *parent = nullptr);

    static QByteArray currentTimeZone();
    // The sentence beside a latitude or longitude field; none for an empty or usable text.
    static std::optional<QString> latitudeProblem(const QString &text);
    static std::optional<QString> longitudeProblem(const QString &text);
    // How long the typing must rest before the city is looked up.
    static constexpr double lookupDelay = 1.0;

    // The outcome of the lookup, below the city field: a place found, or why none was.
    void showPlace(const QString &text, bool found);

    QRadioButton *sameAsComputer() const { return m_auto; }
    QRadioButton *cityIChoose() const { return m_manual; }
    QLineEdit *cityField() const { return m_city; }
    QLineEdit *latitudeField() const { return m_lat; }
    QLineEdit *longitudeField() const { return m_lon; }
    QLabel *timeZoneValue() const { return m_timeZone; }
    QRadioButton *celsius() const { return m_celsius; }
    QRadioButton *fahrenheit() const { return m_fahrenheit; }
    QCheckBox *clock24h() const { return m_clock24h; }
    StatusLabel *latitudeNote() const { return m_latNote; }
    StatusLabel *longitudeNote() const { return m_lonNote; }
    StatusLabel *placeNote() const { return m_placeNote; }

Q_SIGNALS:
    void placeLookupRequested();

private:
    void showSettings();
    void showCoordinateNotes();
    void typed();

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
    StatusLabel *m_latNote;
    StatusLabel *m_lonNote;
    StatusLabel *m_placeNote;
    QTimer m_lookup;
};
