#include "feeds/tide/TideSettings.h"

#include "core/SymbolName.h"
#include "design/SymbolIcons.h"
#include "views/Confirmation.h"
#include "views/FormSection.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/OffsetMove.h"
#include "views/rows/RemoveMark.h"
#include "views/rows/ReorderableRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TideSettings::TideSettings(const PaneContext &context, Seams seams, QWidget *parent)
    : QWidget(parent)
    , m_seams(std::move(seams))
    , m_rows(new ReorderableRows(MoveDirections{QStringLiteral("Up"), QStringLiteral("Down")}, [this](int, const QString &id) { return buildRow(id); }))
    , m_add(new QPushButton(QStringLiteral("Add Gauge…")))
    , m_defaults(new QPushButton(QStringLiteral("Default Set")))
    , m_error(new StatusLabel(QString(), StatusKind::failed))
{
    setObjectName(QStringLiteral("tideSettings"));
    m_stations = TideStations::load(file());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *gauges = new FormSection(QStringLiteral("Gauges"));
    gauges->addRow(m_rows);
    auto *buttons = new QHBoxLayout;
    m_add->setAutoDefault(false);
    m_defaults->setAutoDefault(false);
    buttons->addWidget(m_add);
    buttons->addStretch(1);
    buttons->addWidget(m_defaults);
    gauges->addRow(buttons);
    m_error->setObjectName(QStringLiteral("tideSaveError"));
    gauges->addRow(m_error);
    gauges->setFooter(QStringLiteral("Up to four, left to right on the bar. Drag to reorder. Rijkswaterstaat's open data, no key."));
    layout->addWidget(gauges);

    auto *almanac = new FormSection(QStringLiteral("Almanac"));
    if (context.locationSummary)
        almanac->addRow(context.locationSummary());
    almanac->setFooter(QStringLiteral("Sunrise, sunset and the moon are computed on the bar for this location."));
    layout->addWidget(almanac);
    layout->addStretch();

    connect(m_add, &QPushButton::clicked, this, &TideSettings::openPicker);
    connect(m_defaults, &QPushButton::clicked, this, [this] { save(TideStations::defaults()); });
    connect(m_rows, &ReorderableRows::moveRequested, this, [this](const QList<int> &sources, int destination) {
        QList<TideStation> next = m_stations;
        moveOffsets(next, sources, destination);
        save(next);
    });
    refresh();
}

QString TideSettings::file() const
{
    return m_seams.file.isEmpty() ? TideStations::fileURL() : m_seams.file;
}

QStringList TideSettings::ids() const
{
    // A code listed twice gets a second, distinct row.
    QStringList list;
    for (const TideStation &station : m_stations) {
        QString id = station.code;
        while (list.contains(id))
            id += QLatin1Char('#');
        list.append(id);
    }
    return list;
}

QWidget *TideSettings::buildRow(const QString &id)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    Row parts;
    parts.icon = new QLabel;
    parts.icon->setFixedWidth(18);
    layout->addWidget(parts.icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    parts.name = new QLabel;
    parts.name->setTextFormat(Qt::PlainText);
    parts.kind = new QLabel;
    QPalette palette = parts.kind->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    parts.kind->setPalette(palette);
    texts->addWidget(parts.name);
    texts->addWidget(parts.kind);
    layout->addLayout(texts, 1);
    parts.remove = new RemoveMark(QString(), [this, id] { askToRemove(int(ids().indexOf(id))); });
    layout->addWidget(parts.remove);
    m_rowParts.insert(id, parts);
    return row;
}

void TideSettings::refresh()
{
    const QStringList list = ids();
    m_rows->setItems(list);
    m_rowParts.removeIf([&list](const QHash<QString, Row>::iterator &it) { return !list.contains(it.key()); });
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto found = m_rowParts.constFind(list.at(i));
        if (found == m_rowParts.constEnd())
            continue;
        const TideStation &station = m_stations.at(i);
        const QString symbol = station.tide ? u"water.waves"_symbol : u"arrow.up.and.down"_symbol;
        found->icon->setPixmap(SymbolIcons::icon(symbol, DesignKit::ColorRole::secondaryLabel).pixmap(16, 16));
        found->name->setText(station.name);
        found->kind->setText(station.tide ? QStringLiteral("Tide gauge") : QStringLiteral("River gauge"));
        found->kind->setToolTip(station.code);
        found->remove->setTitle(station.name);
        found->remove->setEnabled(m_stations.size() > 1);
    }
    m_add->setEnabled(m_stations.size() < TideStations::maxStations);
    m_defaults->setEnabled(m_stations != TideStations::defaults());
    m_error->setVisible(m_saveError.has_value());
    m_error->setText(m_saveError.value_or(QString()));
}

RemoveMark *TideSettings::removeMark(int index) const
{
    const QStringList list = ids();
    return index >= 0 && index < list.size() ? m_rowParts.value(list.at(index)).remove : nullptr;
}

void TideSettings::save(const QList<TideStation> &next)
{
    if (const std::optional<QString> failed = TideStations::save(next, file())) {
        m_saveError = QStringLiteral("Could not save: ") + *failed;
    } else {
        m_saveError.reset();
        m_stations = TideStations::load(file());
    }
    refresh();
}

void TideSettings::openPicker()
{
    if (m_picker)
        return;
    QSet<QString> taken;
    for (const TideStation &station : std::as_const(m_stations))
        taken.insert(station.code);
    m_picker = new TideStationPickerSheet(
        taken,
        [this](const TideStation &picked) {
            QList<TideStation> next = m_stations;
            next.append(picked);
            save(next);
        },
        m_seams.catalogue, this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->open();
}

void TideSettings::askToRemove(int index)
{
    if (index < 0 || index >= m_stations.size())
        return;
    const TideStation pending = m_stations.at(index);
    Confirmation::ask(this,
                      {QStringLiteral("Remove ") + pending.name + QLatin1Char('?'), QStringLiteral("The bar stops showing it within a few seconds."),
                       QStringLiteral("Remove")},
                      [this, code = pending.code] {
                          QList<TideStation> next = m_stations;
                          next.removeIf([&code](const TideStation &station) { return station.code == code; });
                          save(next);
                      });
}
