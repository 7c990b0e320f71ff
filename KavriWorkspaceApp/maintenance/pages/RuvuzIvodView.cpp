/*
 * Builds the sense cube's page: three value tiles, a status line and one row per sense card, all
 * redrawn from a `State` by `setState`. The constructor ends with `setState({})`, so the page
 * first shows the empty state. `cardIDs` fixes one order that the card rows, `setState` and
 * `addingMissing` all share. Readings are started by `showEvent` and the refresh action and
 * stopped by `hideEvent`, through the owner's `Actions`; each action is skipped when it is empty.
 */
#include "maintenance/pages/RuvuzIvodView.h"

#include "core/AppSettings.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "maintenance/DoctorRows.h"
#include "views/FormSection.h"
#include "views/ScrollingForm.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/ValueRow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Both the starting text of every tile label and what `tiles` gives for a value the reading lacks.
const QString senseMissingValue = QStringLiteral("—");
constexpr int senseTileMinWidth = 110;
constexpr int senseTileSpacing = 14;
} // namespace

const QStringList &RuvuzIvodView::cardIDs()
{
    // The order matters: `setState` matches `m_cardRows` to these ids by index, and
    // `addingMissing` appends in this order.
    static const QStringList ids{QStringLiteral("SENSE_TEMP"), QStringLiteral("SENSE_HUM"), QStringLiteral("SENSE_LUX"),
                                 QStringLiteral("SENSE_PRESENCE"), QStringLiteral("SENSE_SOUND")};
    return ids;
}

// Each step is a full copy of the list so far. Example: {SENSE_HUM, X} gives four steps ending in
// SENSE_TEMP, then SENSE_LUX, SENSE_PRESENCE and SENSE_SOUND. With all five present the result is
// empty.
QList<QStringList> RuvuzIvodView::addingMissing(const QStringList &coreCards)
{
    QList<QStringList> steps;
    QStringList cards = coreCards;
    for (const QString &id : cardIDs()) {
        if (!cards.contains(id)) {
            cards << id;
            steps << cards;
        }
    }
    return steps;
}

RuvuzIvodView::Tiles RuvuzIvodView::tiles(const std::optional<DiveVezSession::SenseReading> &reading)
{
    // Every tile starts as the placeholder, so a missing reading and each missing field both show
    // "—".
    Tiles t{senseMissingValue, senseMissingValue, senseMissingValue};
    if (!reading)
        return t;
    if (reading->temperatureC)
        t.temperature = QString::asprintf("%.1f °C", *reading->temperatureC);
    if (reading->humidity)
        t.humidity = QString::asprintf("%.0f %%", *reading->humidity);
    if (reading->lux)
        t.light = QString::number(*reading->lux) + QStringLiteral(" lux");
    return t;
}

RuvuzIvodView::RuvuzIvodView(Actions actions, QWidget *parent)
    : PageView(NavItem::ruvuzIvod, parent)
    , m_actions(std::move(actions))
    , m_refresh(new QAction(SymbolIcons::icon(u"arrow.clockwise"_symbol), QStringLiteral("Refresh"), this))
{
    setSubtitle(QStringLiteral("Temperature, humidity and light"));
    m_refresh->setToolTip(QStringLiteral("Ask the RuvuzIvod for a fresh reading (Ctrl+R)"));
    // Refresh uses the same action as showing the page: it asks for a reading at once.
    connect(m_refresh, &QAction::triggered, this, [this] {
        if (m_actions.startReading)
            m_actions.startReading();
    });
    addToolbarAction(m_refresh);
    setRefreshAction(m_refresh);

    // The returned layout's parent widget is the scrolled content, which then parents both
    // sections.
    QVBoxLayout *layout = ScrollingForm::install(this);
    QWidget *content = layout->parentWidget();

    auto *desk = new FormSection(QStringLiteral("At your desk"), content);
    auto *tileRow = new QHBoxLayout;
    tileRow->setSpacing(senseTileSpacing);
    const struct {
        QString symbol;
        QString label;
    } tileSpecs[] = {{u"thermometer.medium"_symbol, QStringLiteral("Temperature")},
                     {u"humidity"_symbol, QStringLiteral("Humidity")},
                     {u"sun.max"_symbol, QStringLiteral("Light")}};
    // The order here sets `m_tileValues` indexes 0, 1 and 2, which `setState` reads as
    // temperature, humidity and light.
    for (const auto &spec : tileSpecs) {
        auto *tile = new QWidget;
        tile->setMinimumWidth(senseTileMinWidth);
        auto *stack = new QVBoxLayout(tile);
        stack->setContentsMargins(0, DesignKit::Spacing::compact, 0, DesignKit::Spacing::compact);
        stack->setSpacing(DesignKit::Spacing::compact);
        auto *symbol = new SymbolView(spec.symbol, DesignKit::ColorRole::accent, 28, tile);
        auto *value = new QLabel(senseMissingValue, tile);
        value->setTextFormat(Qt::PlainText);
        value->setAlignment(Qt::AlignCenter);
        QFont valueFont = DesignKit::font(DesignKit::FontRole::title3);
        valueFont.setBold(true);
        valueFont.setStyleHint(QFont::TypeWriter); // digits of equal width
        value->setFont(valueFont);
        auto *label = new QLabel(spec.label, tile);
        label->setAlignment(Qt::AlignCenter);
        DesignKit::style(label, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
        stack->addWidget(symbol, 0, Qt::AlignHCenter);
        stack->addWidget(value);
        stack->addWidget(label);
        tile->setAccessibleName(spec.label);
        // With stretch 1 on each tile, the three share the row's width equally, each at least
        // `senseTileMinWidth` wide.
        tileRow->addWidget(tile, 1, Qt::AlignVCenter);
        m_tileValues << value;
    }
    desk->addRow(tileRow);
    m_status = new StatusLabel(QString(), StatusKind::info);
    desk->addRow(m_status);
    layout->addWidget(desk);

    auto *cards = new FormSection(QStringLiteral("Cards on the bar"), content);
    // A row shows the title the settings give for the card; an id the settings do not know shows
    // as the raw id.
    for (const QString &id : cardIDs()) {
        const std::optional<AppSettings::CoreCard> card = AppSettings::coreCard(id);
        auto *row = new ValueRow(card ? card->title : id);
        DesignKit::style(row->valueLabel(), DesignKit::ColorRole::secondaryLabel);
        cards->addRow(row);
        m_cardRows << row;
    }
    auto *buttons = new QHBoxLayout;
    m_addAll = new QPushButton(QStringLiteral("Add All to the Quillmor Page"));
    m_openBar = new QPushButton(QStringLiteral("Open DiveVez"));
    buttons->addWidget(m_addAll);
    buttons->addWidget(m_openBar);
    buttons->addStretch(1);
    cards->addRow(buttons);
    cards->setFooter(QStringLiteral("Presence and sound level are shown by the bar only; this computer cannot read them."));
    connect(m_addAll, &QPushButton::clicked, this, [this] {
        if (m_actions.addAllCards)
            m_actions.addAllCards();
    });
    connect(m_openBar, &QPushButton::clicked, this, [this] {
        if (m_actions.openBarPage)
            m_actions.openBarPage();
    });
    layout->addWidget(cards);
    layout->addStretch(1);

    // The empty state shows "—" in every tile, the attention line, every card as not on the page,
    // the add button visible and refresh enabled.
    setState({});
}

void RuvuzIvodView::setState(const State &state)
{
    m_state = state;
    const Tiles values = tiles(state.reading);
    m_tileValues.at(0)->setText(values.temperature);
    m_tileValues.at(1)->setText(values.humidity);
    m_tileValues.at(2)->setText(values.light);
    // A read time wins even while busy. With no time, the attention line appears only when there
    // is neither a reading nor a request running; otherwise the line is hidden.
    if (state.updated) {
        m_status->setKind(StatusKind::info);
        m_status->setText(QStringLiteral("Read at ") + DoctorRows::timeWithSeconds(*state.updated)
                          + QStringLiteral(", every 5 s while this page is open."));
        m_status->show();
    } else if (!state.reading && !state.busy) {
        m_status->setKind(StatusKind::attention);
        m_status->setText(QStringLiteral("No reply yet. Tap the bar's screen to wake the sensor."));
        m_status->show();
    } else {
        m_status->hide();
    }
    // This relies on the constructor having built one row per id, in `cardIDs` order.
    for (int i = 0; i < m_cardRows.size(); ++i) {
        const bool onPage = state.coreCards.contains(cardIDs().at(i));
        m_cardRows.at(i)->setValue(onPage ? QStringLiteral("On the Quillmor page") : QStringLiteral("Not on the page"));
    }
    // The add button stays only while at least one sense card is missing from the Quillmor page.
    m_addAll->setVisible(!addingMissing(state.coreCards).isEmpty());
    // Refresh is disabled while busy, so a second request cannot be started through it.
    m_refresh->setEnabled(!state.busy);
}

void RuvuzIvodView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    // Readings run only while the page is on screen: showing starts them, and `hideEvent` stops
    // them.
    if (m_actions.startReading)
        m_actions.startReading();
}

void RuvuzIvodView::hideEvent(QHideEvent *event)
{
    PageView::hideEvent(event);
    if (m_actions.stopReading)
        m_actions.stopReading();
}
