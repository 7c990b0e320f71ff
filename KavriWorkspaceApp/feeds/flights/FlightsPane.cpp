#include "feeds/flights/FlightsPane.h"

#include "core/AppSettings.h"
#include "views/FormSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

namespace FlightsPane {

namespace {
// The radius the stepper offers, in km.
constexpr int kRadiusMin = 1;
constexpr int kRadiusMax = 25;
} // namespace

QWidget *make(const PaneContext &context)
{
    AppSettings &settings = context.settings;
    auto *section = new FormSection(QStringLiteral("Flights"));
    section->setObjectName(QStringLiteral("flightsSettings"));
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Radius"));
    row->addWidget(label);
    row->addStretch(1);
    auto *radius = new QSpinBox;
    radius->setObjectName(QStringLiteral("flightsRadius"));
    radius->setAccessibleName(QStringLiteral("Radius"));
    radius->setRange(kRadiusMin, kRadiusMax);
    radius->setSingleStep(1);
    radius->setSuffix(QStringLiteral(" km"));
    radius->setValue(int(std::clamp<qint64>(settings.flightsRadiusKm(), kRadiusMin, kRadiusMax)));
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
    if (context.locationSummary)
        section->addRow(context.locationSummary());
    section->setFooter(QStringLiteral("The bar fetches the aircraft itself, every 10 s while the page is open."));
    return section;
}

} // namespace FlightsPane
