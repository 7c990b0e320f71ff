// The settings a companion page shows on the Apps page.
#include "software/pages/AppsView.h"

#include "feeds/news/NewsFeed.h"
#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "design/DesignKit.h"
#include "foundation/SecretStore.h"
#include "foundation/Store.h"
#include "hub/BarPages.h"
#include "settings/SettingsBinding.h"
#include "views/CredentialRow.h"
#include "views/FormSection.h"
#include "views/LocationSummaryRow.h"
#include "views/StatusLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>

#include <algorithm>

namespace {

// A section without header or footer holding one secondary line.
QWidget *companionTextSection(const QString &text)
{
    auto *section = new FormSection;
    auto *line = new QLabel(text);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    DesignKit::style(line, DesignKit::ColorRole::secondaryLabel);
    section->addRow(line);
    return section;
}

// The location summary, kept in step with the settings it is made from.
LocationSummaryRow *companionLocationRow(AppSettings &settings)
{
    auto *row = new LocationSummaryRow;
    SettingsBinding::bindLocationSummary(*row, settings);
    return row;
}

// A titled choice on the leading side, the menu on the trailing side.
QComboBox *companionPicker(FormSection *section, const QString &title)
{
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addStretch(1);
    auto *menu = new QComboBox;
    menu->setAccessibleName(title);
    row->addWidget(menu);
    section->addRow(row);
    return menu;
}

QWidget *companionFlightsSection(AppSettings &settings)
{
    auto *section = new FormSection(QStringLiteral("Flights"));
    section->setObjectName(QStringLiteral("flightsSettings"));
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Radius"));
    row->addWidget(label);
    row->addStretch(1);
    auto *radius = new QSpinBox;
    radius->setObjectName(QStringLiteral("flightsRadius"));
    radius->setAccessibleName(QStringLiteral("Radius"));
    radius->setRange(AppsView::flightsRadiusMin, AppsView::flightsRadiusMax);
    radius->setSingleStep(1);
    radius->setSuffix(QStringLiteral(" km"));
    radius->setValue(int(std::clamp<qint64>(settings.flightsRadiusKm(), AppsView::flightsRadiusMin, AppsView::flightsRadiusMax)));
    row->addWidget(radius);
    section->addRow(row);
    QObject::connect(radius, &QSpinBox::valueChanged, section, [&settings](int km) {
        if (settings.flightsRadiusKm() != km)
            settings.setFlightsRadiusKm(km);
    });
    QObject::connect(&settings, &AppSettings::flightsRadiusKmChanged, radius, [radius, &settings] {
        const QSignalBlocker quiet(radius);
        radius->setValue(int(settings.flightsRadiusKm()));
    });
    section->addRow(companionLocationRow(settings));
    section->setFooter(QStringLiteral("The bar fetches the aircraft itself, every 10 s while the page is open."));
    return section;
}

QWidget *companionHeadlinesSection(AppSettings &settings)
{
    auto *section = new FormSection(QStringLiteral("Headlines"));
    section->setObjectName(QStringLiteral("headlinesSettings"));
    QComboBox *source = companionPicker(section, QStringLiteral("Source"));
    source->setObjectName(QStringLiteral("newsSource"));
    for (const NewsFeed::Source &entry : NewsFeed::sources())
        source->addItem(entry.name, entry.id);
    const auto show = [source, &settings] {
        const QSignalBlocker quiet(source);
        source->setCurrentIndex(source->findData(settings.newsSource()));
    };
    show();
    QObject::connect(source, &QComboBox::activated, section, [source, &settings](int index) {
        settings.setNewsSource(source->itemData(index).toString());
    });
    QObject::connect(&settings, &AppSettings::newsSourceChanged, source, show);
    section->setFooter(QStringLiteral("The bar fetches the headlines itself, every 10 minutes."));
    return section;
}

QWidget *companionTasksSection(AppModel &model)
{
    BarPages &pages = model.barPages();
    auto *section = new FormSection(QStringLiteral("Tasks"));
    section->setObjectName(QStringLiteral("tasksSettings"));
    QPointer<BarPages> held(&pages);
    auto *key = new CredentialRow(QStringLiteral("Linear API key"),
                                  CredentialBinding{[held] { return held ? held->linearKey() : QString(); },
                                                    [held](const QString &value) {
                                                        if (held)
                                                            held->setLinearKey(value);
                                                    }});
    key->setObjectName(QStringLiteral("linearKey"));
    key->setSecret(true);
    key->setPrompt(QStringLiteral("lin_api_…"));
    key->setOptional(false);
    section->addRow(key);
    auto *error = new StatusLabel(QString(), StatusKind::failed);
    error->setObjectName(QStringLiteral("linearError"));
    section->addRow(error);
    const auto update = [key, error, held] {
        if (!held)
            return;
        const OptionalText &failure = held->linearError();
        key->setStatus(failure ? CredentialStatus::failed : CredentialStatus::unchecked);
        error->setText(failure.value_or(QString()));
        error->setVisible(failure.has_value());
    };
    QObject::connect(&pages, &BarPages::linearErrorChanged, section, update);
    QObject::connect(&pages, &BarPages::linearKeyChanged, key, &CredentialRow::refresh);
    update();
    const bool inFiles = model.store().secrets().kind() == QLatin1String("files");
    section->setFooter(QStringLiteral("Linear → Settings → Security & access → Personal API keys. ")
                       + (inFiles ? QStringLiteral("Kept in a private file on this computer.")
                                  : QStringLiteral("Kept in this computer's keyring.")));
    return section;
}

QWidget *companionEarthSection(AppSettings &settings)
{
    auto *section = new FormSection(QStringLiteral("Earth"));
    section->setObjectName(QStringLiteral("earthSettings"));
    QComboBox *globe = companionPicker(section, QStringLiteral("Globe"));
    globe->setObjectName(QStringLiteral("earthCenter"));
    globe->addItem(QStringLiteral("Centred on my location"), QStringLiteral("home"));
    globe->addItem(QStringLiteral("Turning"), QStringLiteral("turn"));
    section->addRow(companionLocationRow(settings));
    QComboBox *quakes = companionPicker(section, QStringLiteral("Earthquakes"));
    quakes->setObjectName(QStringLiteral("earthMinMag"));
    quakes->addItem(QStringLiteral("Magnitude 2.5 and up"), 2.5);
    quakes->addItem(QStringLiteral("Magnitude 4.5 and up"), 4.5);
    const auto show = [globe, quakes, &settings] {
        const QSignalBlocker quietGlobe(globe);
        const QSignalBlocker quietQuakes(quakes);
        globe->setCurrentIndex(globe->findData(settings.earthCenter()));
        quakes->setCurrentIndex(settings.earthMinMag() >= 4.5 ? 1 : 0);
    };
    show();
    QObject::connect(globe, &QComboBox::activated, section,
                     [globe, &settings](int index) { settings.setEarthCenter(globe->itemData(index).toString()); });
    QObject::connect(quakes, &QComboBox::activated, section,
                     [quakes, &settings](int index) { settings.setEarthMinMag(quakes->itemData(index).toDouble()); });
    QObject::connect(&settings, &AppSettings::earthCenterChanged, section, show);
    QObject::connect(&settings, &AppSettings::earthMinMagChanged, section, show);
    section->setFooter(QStringLiteral(
        "The bar fetches everything itself, without a key: aircraft from OpenSky every 15 minutes, earthquakes from USGS "
        "every 10, satellites from CelesTrak twice a day, only while Earth is open. Tap the globe on the bar to switch "
        "between the two; tap an earthquake to turn the globe to it."));
    return section;
}

QWidget *companionSunAndMoonSection(AppSettings &settings)
{
    auto *section = new FormSection(QStringLiteral("Sun & Moon"));
    section->setObjectName(QStringLiteral("skySettings"));
    section->addRow(companionLocationRow(settings));
    section->setFooter(QStringLiteral("Computed on the bar for this location; nothing is fetched."));
    return section;
}

} // namespace

QWidget *AppsView::appSettings(const QString &page, const CompanionSettingsPanes::Context &context)
{
    if (page == QLatin1String("flights"))
        return companionFlightsSection(context.settings);
    if (page == QLatin1String("news"))
        return companionHeadlinesSection(context.settings);
    if (page == QLatin1String("tasks"))
        return companionTasksSection(context.model);
    if (page == QLatin1String("earth"))
        return companionEarthSection(context.settings);
    if (page == QLatin1String("sky"))
        return companionSunAndMoonSection(context.settings);
    if (page == QLatin1String("verse"))
        return companionTextSection(QStringLiteral("No settings. One of 98 well-known passages, picked by the day of the year."));
    if (CompanionSettingsPanes::panePages().contains(page)) {
        if (QWidget *pane = CompanionSettingsPanes::make(page, context))
            return pane;
        return companionTextSection(CompanionSettingsPanes::notYetText());
    }
    return companionTextSection(QStringLiteral("No settings: it shows this computer as it is."));
}
