#include "feeds/teletekst/TeletekstSettings.h"

#include "design/DesignKit.h"
#include "feeds/PaneContext.h"
#include "views/Confirmation.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/OffsetMove.h"
#include "views/rows/RemoveMark.h"
#include "views/rows/ReorderableRow.h"
#include "views/rows/ReorderableRows.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool teletekstPageNumber(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[1-8][0-9]{2}")));
    return pattern.match(text).hasMatch();
}

// The stepper's value nearest to `seconds` (a typed odd number goes up to the next step).
qint64 onIntervalStep(qint64 seconds)
{
    const qint64 from = TeletekstPages::minInterval;
    const qint64 steps = (seconds - from + TeletekstSettings::intervalStep / 2) / TeletekstSettings::intervalStep;
    return std::clamp(from + steps * TeletekstSettings::intervalStep, from, TeletekstPages::maxInterval);
}

} // namespace

const QList<TeletekstSettings::Known> &TeletekstSettings::known()
{
    static const QList<Known> table{
        {QStringLiteral("101"), QStringLiteral("News index")}, {QStringLiteral("102"), QStringLiteral("Domestic news")},
        {QStringLiteral("103"), QStringLiteral("Foreign news")}, {QStringLiteral("500"), QStringLiteral("Finance")},
        {QStringLiteral("601"), QStringLiteral("Sport")},        {QStringLiteral("702"), QStringLiteral("Weather forecast")},
        {QStringLiteral("730"), QStringLiteral("Traffic")},      {QStringLiteral("801"), QStringLiteral("Football")},
    };
    return table;
}

std::optional<QString> TeletekstSettings::name(const QString &page)
{
    for (const Known &k : known()) {
        if (k.page == page)
            return k.name;
    }
    return std::nullopt;
}

QWidget *TeletekstSettings::make(const PaneContext &)
{
    return new TeletekstSettings;
}

TeletekstSettings::TeletekstSettings(const QString &file, QWidget *parent)
    : QWidget(parent)
    , m_file(file.isEmpty() ? TeletekstPages::fileURL() : file)
{
    // The apps page scrolls the pane with the rest of the page's form.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DesignKit::Spacing::wide);
    QWidget *body = this;

    auto *pages = new FormSection(QStringLiteral("Teletekst pages"), body);
    m_rows = new ReorderableRows(MoveDirections{}, [this](int, const QString &page) { return rowOf(page); }, {}, pages);
    connect(m_rows, &ReorderableRows::moveRequested, this, [this](const QList<int> &sources, int destination) {
        QList<TeletekstEntry> moved = m_entries;
        moveOffsets(moved, sources, destination);
        save(moved);
    });
    pages->addRow(m_rows);

    auto *addRow = new QHBoxLayout;
    m_page = new QLineEdit(pages);
    m_page->setPlaceholderText(QStringLiteral("100–899"));
    m_page->setMaximumWidth(160);
    m_page->setAccessibleName(QStringLiteral("Page"));
    m_add = new QPushButton(QStringLiteral("Add"), pages);
    m_quick = new QToolButton(pages);
    m_quick->setText(QStringLiteral("Quick Add"));
    m_quick->setPopupMode(QToolButton::InstantPopup);
    m_quickMenu = new QMenu(m_quick);
    m_quick->setMenu(m_quickMenu);
    m_defaults = new QPushButton(QStringLiteral("Default Set"), pages);
    addRow->addWidget(new QLabel(QStringLiteral("Page"), pages));
    addRow->addWidget(m_page);
    addRow->addWidget(m_add);
    addRow->addWidget(m_quick);
    addRow->addStretch();
    addRow->addWidget(m_defaults);
    pages->addRow(addRow);
    m_status = new StatusLabel(QString(), StatusKind::info, pages);
    pages->addRow(m_status);
    auto *details = new DetailsDisclosure(QStringLiteral("Details"), pages);
    auto *detailsText = new QLabel(
        QStringLiteral("The bar shows each page in the teletext colours, two columns at a time, and turns to the next after the "
                       "interval; tap the right half for the next page, the left half for the previous. With stories on, an index "
                       "page is followed by the pages it links to. The bar fetches the pages itself from NOS (no key): an index "
                       "page at most every 2 minutes, a story every 10."),
        details);
    detailsText->setWordWrap(true);
    details->addWidget(detailsText);
    pages->addRow(details);
    pages->setFooter(QStringLiteral("Up to %1, in this order. Drag to reorder.").arg(TeletekstPages::maxPages));
    column->addWidget(pages);

    auto *rotation = new FormSection(QStringLiteral("Rotation"), body);
    auto *perPage = new QHBoxLayout;
    m_seconds = new QSpinBox(rotation);
    m_seconds->setRange(int(TeletekstPages::minInterval), int(TeletekstPages::maxInterval));
    m_seconds->setSingleStep(int(intervalStep));
    // A typed number counts once it is finished (Return or leaving the box), not per digit.
    m_seconds->setKeyboardTracking(false);
    m_seconds->setSuffix(QStringLiteral(" s"));
    m_seconds->setAccessibleName(QStringLiteral("Per page"));
    perPage->addWidget(new QLabel(QStringLiteral("Per page"), rotation));
    perPage->addStretch();
    perPage->addWidget(m_seconds);
    rotation->addRow(perPage);
    rotation->setFooter(QStringLiteral("A long story with subpages gets this time per subpage."));
    column->addWidget(rotation);
    column->addStretch();

    connect(m_page, &QLineEdit::textChanged, this, &TeletekstSettings::refresh);
    connect(m_page, &QLineEdit::returnPressed, this, &TeletekstSettings::add);
    connect(m_add, &QPushButton::clicked, this, &TeletekstSettings::add);
    connect(m_defaults, &QPushButton::clicked, this, [this] { save(TeletekstPages::defaults()); });
    connect(m_seconds, &QSpinBox::valueChanged, this, [this](int value) {
        const qint64 seconds = onIntervalStep(value);
        if (seconds == m_interval) {
            refresh(); // shows the step a typed value landed on
            return;
        }
        const qint64 before = m_interval;
        m_interval = seconds;
        if (!save(m_entries))
            m_interval = before;
        refresh();
    });
    reload();
}

void TeletekstSettings::reload()
{
    const TeletekstPages::Loaded loaded = TeletekstPages::load(m_file);
    m_entries = loaded.entries;
    m_interval = loaded.interval;
    refresh();
}

bool TeletekstSettings::canAdd() const
{
    const QString page = m_page->text();
    const bool listed = std::any_of(m_entries.begin(), m_entries.end(), [&page](const TeletekstEntry &e) { return e.page == page; });
    return teletekstPageNumber(page) && !listed && m_entries.size() < TeletekstPages::maxPages;
}

bool TeletekstSettings::save(const QList<TeletekstEntry> &entries)
{
    if (const std::optional<QString> failure = TeletekstPages::save(entries, m_interval, m_file)) {
        m_saveError = QStringLiteral("Could not save: ") + *failure;
        refresh();
        return false;
    }
    m_saveError.reset();
    reload();
    return true;
}

void TeletekstSettings::add()
{
    if (!canAdd())
        return;
    QList<TeletekstEntry> more = m_entries;
    more.append({m_page->text(), false});
    save(more);
    m_page->clear();
}

void TeletekstSettings::askRemoval(const TeletekstEntry &entry)
{
    m_pendingRemove = entry;
    m_question = Confirmation::ask(this,
                                   {QStringLiteral("Remove page ") + entry.page + QLatin1Char('?'),
                                    QStringLiteral("The bar stops showing it within a few seconds."), QStringLiteral("Remove")},
                                   [this] {
                                       if (!m_pendingRemove)
                                           return;
                                       QList<TeletekstEntry> rest = m_entries;
                                       rest.removeIf([page = m_pendingRemove->page](const TeletekstEntry &e) { return e.page == page; });
                                       save(rest);
                                   });
    connect(m_question, &QMessageBox::finished, this, [this] { m_pendingRemove.reset(); });
}

QWidget *TeletekstSettings::rowOf(const QString &page)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *number = new QLabel(page, row);
    QFont bold = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    bold.setBold(true);
    number->setFont(bold);
    number->setFixedWidth(36);
    line->addWidget(number);
    line->addWidget(new QLabel(name(page).value_or(QStringLiteral("Page ") + page), row));
    line->addStretch();
    auto *stories = new QCheckBox(QStringLiteral("With its stories"), row);
    stories->setObjectName(QStringLiteral("stories"));
    stories->setToolTip(QStringLiteral("Follow the page with the pages it links to"));
    line->addWidget(stories);
    auto *remove = new RemoveMark(QStringLiteral("page ") + page, {}, row);
    line->addWidget(remove);
    connect(stories, &QCheckBox::toggled, this, [this, page](bool on) {
        QList<TeletekstEntry> changed = m_entries;
        for (TeletekstEntry &e : changed) {
            if (e.page == page)
                e.stories = on;
        }
        if (changed != m_entries && !save(changed))
            refresh();
    });
    connect(remove, &RemoveMark::clicked, this, [this, page] {
        for (const TeletekstEntry &e : std::as_const(m_entries)) {
            if (e.page == page)
                askRemoval(e);
        }
    });
    return row;
}

void TeletekstSettings::refresh()
{
    QStringList pages;
    for (const TeletekstEntry &e : std::as_const(m_entries))
        pages << e.page;
    m_rows->setItems(pages);
    for (int i = 0; i < pages.size(); ++i) {
        QWidget *row = m_rows->row(i);
        if (!row)
            continue;
        if (auto *stories = row->findChild<QCheckBox *>(QStringLiteral("stories"))) {
            const QSignalBlocker quiet(stories);
            stories->setChecked(m_entries.at(i).stories);
        }
        if (auto *remove = row->findChild<RemoveMark *>())
            remove->setEnabled(m_entries.size() != 1);
    }
    m_add->setEnabled(canAdd());
    m_quick->setEnabled(m_entries.size() <= 7);
    m_quickMenu->clear();
    for (const Known &k : known()) {
        if (pages.contains(k.page))
            continue;
        m_quickMenu->addAction(k.page + QStringLiteral("  ") + k.name, this, [this, page = k.page] {
            QList<TeletekstEntry> more = m_entries;
            more.append({page, false});
            save(more);
        });
    }
    m_defaults->setEnabled(m_entries != TeletekstPages::defaults());
    {
        const QSignalBlocker quiet(m_seconds);
        m_seconds->setValue(int(m_interval));
    }
    const QString typed = m_page->text();
    if (m_saveError) {
        m_status->setText(*m_saveError);
        m_status->setKind(StatusKind::failed);
        m_status->show();
    } else if (!typed.isEmpty() && !teletekstPageNumber(typed)) {
        m_status->setText(QStringLiteral("A page from 100 to 899."));
        m_status->setKind(StatusKind::info);
        m_status->show();
    } else {
        m_status->hide();
    }
}
