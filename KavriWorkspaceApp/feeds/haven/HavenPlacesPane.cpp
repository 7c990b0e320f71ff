#include "feeds/haven/HavenPlacesPane.h"

#include "core/SymbolName.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "platform/FileManager.h"
#include "views/Confirmation.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/labels/ElidedLabel.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/OffsetMove.h"
#include "views/rows/RemoveMark.h"
#include "views/rows/ReorderableRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

HavenPlacesPane::HavenPlacesPane(Seams seams, QWidget *parent)
    : QWidget(parent)
    , m_seams(std::move(seams))
    , m_panel(m_seams.folder)
    , m_info(new StatusLabel(QStringLiteral("Watching the port of Rotterdam until you change the list."), StatusKind::info))
    , m_rows(new ReorderableRows(MoveDirections{QStringLiteral("Up"), QStringLiteral("Down")}, [this](int, const QString &id) { return buildRow(id); }))
    , m_add(new QPushButton(QStringLiteral("Add Place…")))
    , m_file(new QPushButton)
    , m_error(new StatusLabel(QString(), StatusKind::failed))
{
    setObjectName(QStringLiteral("havenPlaces"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new FormSection(QStringLiteral("Places"));
    m_info->setObjectName(QStringLiteral("havenPlacesInfo"));
    section->addRow(m_info);
    section->addRow(m_rows);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addStretch(1);
    buttons->addWidget(m_file);
    m_add->setAutoDefault(false);
    m_file->setAutoDefault(false);
    section->addRow(buttons);
    m_error->setObjectName(QStringLiteral("havenPlacesError"));
    section->addRow(m_error);
    auto *details = new DetailsDisclosure(QStringLiteral("Details"));
    details->addParagraph(QStringLiteral("A ship lying still in a place's area counts as alongside; a moving ship in its approach counts as "
                                         "on its way when it closes in or names one of the place's destination words. Sea ports count "
                                         "ships from a length you choose, terminals count barges. The map and the search use "
                                         "OpenStreetMap."));
    section->addRow(details);
    section->setFooter(QStringLiteral("Up to six, left to right on the bar. Drag to reorder. The list stays on this computer."));
    layout->addWidget(section);

    connect(m_add, &QPushButton::clicked, this, &HavenPlacesPane::addPlace);
    connect(m_file, &QPushButton::clicked, this, &HavenPlacesPane::showFile);
    connect(m_rows, &ReorderableRows::moveRequested, this, [this](const QList<int> &sources, int destination) {
        QList<HavenPlace> next = m_panel.places();
        moveOffsets(next, sources, destination);
        m_panel.save(next);
        refresh();
    });
    refresh();
}

HavenPlacesPane::~HavenPlacesPane() = default;

int HavenPlacesPane::indexOf(const QString &id) const
{
    const QList<HavenPlace> &places = m_panel.places();
    for (int i = 0; i < places.size(); ++i) {
        if (places.at(i).id == id)
            return i;
    }
    return -1;
}

QWidget *HavenPlacesPane::buildRow(const QString &id)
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
    // One line each, cut after a whole word when the page is narrow: the pane is never wider
    // than the page; the tooltip holds the whole line.
    parts.name = new ElidedLabel;
    parts.name->setCut(ElidedLabel::Cut::atWord);
    parts.summary = new ElidedLabel;
    parts.summary->setCut(ElidedLabel::Cut::atWord);
    DesignKit::style(parts.summary, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    texts->addWidget(parts.name);
    texts->addWidget(parts.summary);
    layout->addLayout(texts, 1);
    parts.edit = new QPushButton(QStringLiteral("Edit…"));
    parts.edit->setAutoDefault(false);
    layout->addWidget(parts.edit);
    parts.remove = new RemoveMark(QString(), [this, id] { askToRemove(indexOf(id)); });
    layout->addWidget(parts.remove);
    connect(parts.edit, &QPushButton::clicked, this, [this, id] { editPlace(indexOf(id)); });
    m_rowParts.insert(id, parts);
    return row;
}

void HavenPlacesPane::refresh()
{
    QStringList ids;
    for (const HavenPlace &place : m_panel.places())
        ids.append(place.id);
    ids.removeDuplicates();
    m_rows->setItems(ids);
    // The list dropped the rows of ids it no longer has.
    m_rowParts.removeIf([&ids](const QHash<QString, Row>::iterator &it) { return !ids.contains(it.key()); });
    for (const HavenPlace &place : m_panel.places()) {
        const auto found = m_rowParts.constFind(place.id);
        if (found == m_rowParts.constEnd())
            continue;
        const QString symbol = place.isPort() ? u"building.2"_symbol : u"shippingbox"_symbol;
        found->icon->setPixmap(SymbolIcons::icon(symbol, DesignKit::ColorRole::secondaryLabel).pixmap(16, 16));
        found->name->setText(place.name);
        found->name->setToolTip(DesignKit::toolTip(place.name));
        found->summary->setText(HavenPlacesPanel::summary(place));
        found->summary->setToolTip(DesignKit::toolTip(found->summary->text()));
        found->remove->setTitle(place.name);
        found->remove->setEnabled(m_panel.canRemove());
    }
    m_info->setVisible(!m_panel.fromFile());
    m_add->setEnabled(m_panel.canAdd());
    m_file->setText(m_panel.fromFile() ? QStringLiteral("Show haven.json") : QStringLiteral("Create haven.json"));
    m_error->setVisible(m_panel.saveError().has_value());
    m_error->setText(m_panel.saveError().value_or(QString()));
}

RemoveMark *HavenPlacesPane::removeMark(int index) const
{
    return index >= 0 && index < m_panel.places().size() ? m_rowParts.value(m_panel.places().at(index).id).remove : nullptr;
}

QPushButton *HavenPlacesPane::editButton(int index) const
{
    return index >= 0 && index < m_panel.places().size() ? m_rowParts.value(m_panel.places().at(index).id).edit : nullptr;
}

ElidedLabel *HavenPlacesPane::summaryLabel(int index) const
{
    return index >= 0 && index < m_panel.places().size() ? m_rowParts.value(m_panel.places().at(index).id).summary : nullptr;
}

void HavenPlacesPane::addPlace()
{
    if (!m_panel.canAdd() || m_sheet)
        return;
    m_sheet = new HavenPlaceSheet(HavenPlacesPanel::blank(), true, m_panel.takenIDs(QString()), [this](const HavenPlace &place) {
        m_panel.add(place);
        refresh();
    }, m_seams.sheet, this);
    m_sheet->open();
}

void HavenPlacesPane::editPlace(int index)
{
    if (index < 0 || index >= m_panel.places().size() || m_sheet)
        return;
    const HavenPlace place = m_panel.places().at(index);
    m_sheet = new HavenPlaceSheet(place, false, m_panel.takenIDs(place.id), [this, index](const HavenPlace &edited) {
        m_panel.replace(index, edited);
        refresh();
    }, m_seams.sheet, this);
    m_sheet->open();
}

void HavenPlacesPane::askToRemove(int index)
{
    if (index < 0 || index >= m_panel.places().size() || !m_panel.canRemove())
        return;
    const HavenPlace pending = m_panel.places().at(index);
    m_removal = Confirmation::ask(this,
                                  {QStringLiteral("Remove ") + pending.name + QStringLiteral("?"),
                                   QStringLiteral("Haven on the bar stops watching it within a few seconds."), QStringLiteral("Remove")},
                                  [this, id = pending.id] {
                                      m_panel.remove(id);
                                      refresh();
                                  });
}

void HavenPlacesPane::showFile()
{
    const QString path = m_panel.ensureFile();
    if (m_seams.reveal)
        m_seams.reveal(path);
    else
        FileManager().showItem(path, this);
}

QMessageBox *HavenPlacesPane::removal() const
{
    return m_removal;
}
