/*
 * Builds the Location & Units tab: a mode choice between this computer's place and a typed city,
 * the city, latitude and longitude fields with their notes, a time zone row, and the temperature
 * and clock units. Each user edit is written straight into AppSettings, and every change signal
 * from those settings calls showSettings, which redraws all widgets from the stored values, so the
 * settings stay the one source of truth. Typing also runs typed, which restarts a single-shot
 * timer. When that timer fires, the place note says a lookup is running and placeLookupRequested
 * is emitted. The owner then reports the outcome through showPlace.
 */
#include "settings/LocationSettingsPane.h"

#include "core/AppSettings.h"
#include "feeds/weather/PlaceLookup.h"
#include "foundation/Timing.h"
#include "views/FormSection.h"
#include "views/labels/StatusLabel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {
// Returns an unparented field; it gets its parent once it is added to a layout in the constructor.
QLineEdit *locationField(const QString &placeholder)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    return field;
}

// Notes start hidden with empty text and are shown only once there is something to say.
StatusLabel *fieldNote(StatusKind kind)
{
    auto *note = new StatusLabel(QString(), kind);
    note->hide();
    return note;
}

// Replaces a field's text only when it differs, so the cursor stays while the user types.
void showFieldText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}
} // namespace

// Reads the system's time zone identifier through QTimeZone. The constructor shows it as is when
// no other value is passed.
QByteArray LocationSettingsPane::currentTimeZone()
{
    return QTimeZone::systemTimeZoneId();
}

// Accepts a blank text, so "   " gives no note, and accepts whatever PlaceLookup::typedCoordinate
// allows with a limit of 90. Anything else gets the sentence.
std::optional<QString> LocationSettingsPane::latitudeProblem(const QString &text)
{
    if (text.trimmed().isEmpty() || PlaceLookup::typedCoordinate(text, 90))
        return std::nullopt;
    return QStringLiteral("Type the latitude as a number from −90 to 90, such as 52.37. Until then the city is used.");
}

// Works like latitudeProblem, but with a limit of 180.
std::optional<QString> LocationSettingsPane::longitudeProblem(const QString &text)
{
    if (text.trimmed().isEmpty() || PlaceLookup::typedCoordinate(text, 180))
        return std::nullopt;
    return QStringLiteral("Type the longitude as a number from −180 to 180, such as 4.90. Until then the city is used.");
}

// The widgets built in the initializer list have no parent until the layouts below take them in.
// timeZone is only shown in the label and is never read back.
LocationSettingsPane::LocationSettingsPane(AppSettings &settings, QByteArray timeZone, QWidget *parent)
    : SettingsPane(height, parent)
    , m_settings(settings)
    , m_auto(new QRadioButton(QStringLiteral("Same as this computer")))
    , m_manual(new QRadioButton(QStringLiteral("A city I choose")))
    , m_fields(new QWidget)
    , m_city(locationField(QStringLiteral("Amsterdam")))
    , m_lat(locationField(QStringLiteral("Optional, e.g. 52.37")))
    , m_lon(locationField(QStringLiteral("Optional, e.g. 4.90")))
    , m_timeZoneRow(new QWidget)
    , m_timeZone(new QLabel(QString::fromUtf8(timeZone)))
    , m_celsius(new QRadioButton(QStringLiteral("°C")))
    , m_fahrenheit(new QRadioButton(QStringLiteral("°F")))
    , m_clock24h(new QCheckBox(QStringLiteral("24-hour clock")))
    , m_latNote(fieldNote(StatusKind::failed))
    , m_lonNote(fieldNote(StatusKind::failed))
    , m_placeNote(fieldNote(StatusKind::info))
{
    m_latNote->setObjectName(QStringLiteral("latitudeNote"));
    m_lonNote->setObjectName(QStringLiteral("longitudeNote"));
    m_placeNote->setObjectName(QStringLiteral("placeNote"));
    // Single-shot, and start() restarts a running timer, so each keystroke pushes the lookup back
    // by lookupDelay, converted through Timing::msecs.
    m_lookup.setSingleShot(true);
    m_lookup.setInterval(Timing::msecs(lookupDelay));
    // Reads manualCity when the timer fires, not when it was started, so the note names the city
    // as it was last typed.
    connect(&m_lookup, &QTimer::timeout, this, [this] {
        m_placeNote->setKind(StatusKind::info);
        m_placeNote->setText(QStringLiteral("Looking up “") + m_settings.manualCity() + QStringLiteral("”…"));
        m_placeNote->show();
        Q_EMIT placeLookupRequested();
    });
    FormSection *location = addSection(QStringLiteral("Location"));
    // The group, owned by the pane, makes the two mode buttons exclusive.
    auto *modes = new QButtonGroup(this);
    modes->addButton(m_auto);
    modes->addButton(m_manual);
    auto *choice = new QVBoxLayout;
    choice->addWidget(m_auto);
    choice->addWidget(m_manual);
    auto *choiceRow = new QFormLayout;
    choiceRow->addRow(QStringLiteral("Location"), choice);
    location->addRow(choiceRow);

    // The three field rows live in one widget so that showSettings can hide them all together.
    // Zero margins keep them aligned with the rows around them.
    auto *fields = new QFormLayout(m_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addRow(QStringLiteral("City"), m_city);
    // Rows with empty labels place each note directly under its field.
    fields->addRow(QString(), m_placeNote);
    fields->addRow(QStringLiteral("Latitude"), m_lat);
    fields->addRow(QString(), m_latNote);
    fields->addRow(QStringLiteral("Longitude"), m_lon);
    fields->addRow(QString(), m_lonNote);
    location->addRow(m_fields);

    // Plain text, so the identifier is never read as rich text. Mouse selection lets the user copy
    // it.
    m_timeZone->setTextFormat(Qt::PlainText);
    m_timeZone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *zone = new QFormLayout(m_timeZoneRow);
    zone->setContentsMargins(0, 0, 0, 0);
    zone->addRow(QStringLiteral("Time zone"), m_timeZone);
    location->addRow(m_timeZoneRow);
    location->setFooter(QStringLiteral("Used by Weather, Flights, Sun & Moon and Tide."));

    FormSection *units = addSection(QStringLiteral("Units"));
    auto *scales = new QButtonGroup(this);
    scales->addButton(m_celsius);
    scales->addButton(m_fahrenheit);
    auto *segments = new QHBoxLayout;
    segments->addWidget(m_celsius);
    segments->addWidget(m_fahrenheit);
    segments->addStretch(1);
    auto *unitRows = new QFormLayout;
    unitRows->addRow(QStringLiteral("Temperature"), segments);
    units->addRow(unitRows);
    units->addRow(m_clock24h);
    units->setFooter(QStringLiteral("Used by the Weather card and app, the clock picture and Calendar."));

    // Fills every widget from the stored settings before any handler is connected.
    showSettings();

    // Uses clicked rather than toggled, because clicked fires only on user action, so the
    // setChecked calls in showSettings never write back into the settings.
    connect(m_auto, &QRadioButton::clicked, this, [this] { m_settings.setLocationMode(AppSettings::LocationMode::auto_); });
    connect(m_manual, &QRadioButton::clicked, this, [this] { m_settings.setLocationMode(AppSettings::LocationMode::manual); });
    // textEdited fires only for user edits, not for setText in showFieldText, so a redraw neither
    // writes back nor restarts the lookup.
    connect(m_city, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_settings.setManualCity(text);
        typed();
    });
    connect(m_lat, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_settings.setManualLat(text);
        typed();
    });
    connect(m_lon, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_settings.setManualLon(text);
        typed();
    });
    connect(m_celsius, &QRadioButton::clicked, this, [this] { m_settings.setUnits(AppSettings::Units::metric); });
    connect(m_fahrenheit, &QRadioButton::clicked, this, [this] { m_settings.setUnits(AppSettings::Units::imperial); });
    connect(m_clock24h, &QCheckBox::clicked, this, [this](bool on) { m_settings.setClock24h(on); });

    // Each of the six change signals redraws the whole pane. This includes the echo of the pane's
    // own writes and changes made elsewhere.
    for (auto changed : {&AppSettings::locationModeChanged, &AppSettings::manualCityChanged, &AppSettings::manualLatChanged,
                         &AppSettings::manualLonChanged, &AppSettings::unitsChanged, &AppSettings::clock24hChanged})
        connect(&m_settings, changed, this, &LocationSettingsPane::showSettings);
}

// The mode picks which block is visible: manual shows the fields and hides the time zone row, and
// auto does the reverse.
void LocationSettingsPane::showSettings()
{
    const bool manual = m_settings.locationMode() == AppSettings::LocationMode::manual;
    m_auto->setChecked(!manual);
    m_manual->setChecked(manual);
    // Switching to this computer's place hides the fields but keeps what they hold.
    m_fields->setVisible(manual);
    m_timeZoneRow->setVisible(!manual);
    showFieldText(m_city, m_settings.manualCity());
    showFieldText(m_lat, m_settings.manualLat());
    showFieldText(m_lon, m_settings.manualLon());
    showCoordinateNotes();
    const bool metric = m_settings.units() == AppSettings::Units::metric;
    m_celsius->setChecked(metric);
    m_fahrenheit->setChecked(!metric);
    m_clock24h->setChecked(m_settings.clock24h());
}

// Checks the stored values rather than the field text. A blank latitude gives nullopt, so the note
// is emptied and hidden.
void LocationSettingsPane::showCoordinateNotes()
{
    const std::optional<QString> lat = latitudeProblem(m_settings.manualLat());
    const std::optional<QString> lon = longitudeProblem(m_settings.manualLon());
    m_latNote->setText(lat.value_or(QString()));
    m_latNote->setVisible(lat.has_value());
    m_lonNote->setText(lon.value_or(QString()));
    m_lonNote->setVisible(lon.has_value());
}

// Runs after each keystroke, once the new value has been stored.
void LocationSettingsPane::typed()
{
    // Usable coordinates need no lookup; an empty city has nothing to look up.
    m_placeNote->hide();
    // If the typed coordinates can be used, the city is not needed, so stopping here also cancels
    // a lookup left pending from earlier keystrokes.
    const bool coordinates = PlaceLookup::typedCoordinates(m_settings.manualLat(), m_settings.manualLon()).has_value();
    if (coordinates || m_settings.manualCity().trimmed().isEmpty()) {
        m_lookup.stop();
        return;
    }
    // Starts the timer, or restarts it if it is already running.
    m_lookup.start();
}

// A found place shows with the ok kind and a failure with the failed kind. The note stays visible
// until the next keystroke hides it.
void LocationSettingsPane::showPlace(const QString &text, bool found)
{
    m_placeNote->setKind(found ? StatusKind::ok : StatusKind::failed);
    m_placeNote->setText(text);
    m_placeNote->show();
}
