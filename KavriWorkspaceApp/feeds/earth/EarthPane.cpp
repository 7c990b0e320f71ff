#include "feeds/earth/EarthPane.h"

#include "core/AppSettings.h"
#include "views/rows/PaneRows.h"

#include <QComboBox>

namespace EarthPane {

QWidget *make(const PaneContext &context)
{
    AppSettings &settings = context.settings;
    auto *section = new FormSection(QStringLiteral("Earth"));
    section->setObjectName(QStringLiteral("earthSettings"));
    QComboBox *globe = PaneRows::addPicker(section, QStringLiteral("Globe"));
    globe->setObjectName(QStringLiteral("earthCenter"));
    globe->addItem(QStringLiteral("Centred on my location"), QStringLiteral("home"));
    globe->addItem(QStringLiteral("Turning"), QStringLiteral("turn"));
    if (context.locationSummary)
        section->addRow(context.locationSummary());
    QComboBox *quakes = PaneRows::addPicker(section, QStringLiteral("Earthquakes"));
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

} // namespace EarthPane
