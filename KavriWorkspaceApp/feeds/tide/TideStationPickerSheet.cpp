#include "feeds/tide/TideStationPickerSheet.h"

#include "core/SymbolName.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "views/labels/Spinner.h"
#include "views/labels/StatusLabel.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// In a list row a label draws with the view's text colour, so the secondary colour goes on
// every text role, and follows a change of look.
QLabel *secondary(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    DesignKit::style(label, DesignKit::ColorRole::secondaryLabel);
    return label;
}

QWidget *entryRow(const TideStations::Entry &entry)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 3, 8, 3);
    layout->setSpacing(10);
    auto *icon = new QLabel;
    icon->setFixedWidth(18);
    const QString symbol = entry.tide ? u"water.waves"_symbol : u"arrow.up.and.down"_symbol;
    icon->setPixmap(SymbolIcons::icon(symbol, DesignKit::ColorRole::secondaryLabel).pixmap(16, 16));
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new QLabel(entry.name);
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    texts->addWidget(secondary(entry.code));
    layout->addLayout(texts, 1);
    if (entry.level) {
        QLabel *level = secondary(TideStationPickerSheet::levelText(*entry.level));
        level->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        layout->addWidget(level);
    }
    if (entry.at)
        layout->addWidget(secondary(QLocale().toString(entry.at->toLocalTime().time(), QLocale::ShortFormat)));
    return row;
}
} // namespace

TideStationPickerSheet::TideStationPickerSheet(QSet<QString> taken, std::function<void(const TideStation &)> onPick, Load load, QWidget *parent)
    : QDialog(parent)
    , m_taken(std::move(taken))
    , m_onPick(std::move(onPick))
    , m_search(new QLineEdit)
    , m_tideOnly(new QCheckBox(QStringLiteral("With tide only")))
    , m_content(new QStackedWidget)
    , m_error(new StatusLabel(QString(), StatusKind::failed))
    , m_list(new QListWidget)
    , m_count(secondary(QString()))
{
    setObjectName(QStringLiteral("tidePicker"));
    setWindowTitle(QStringLiteral("Add a gauge"));
    resize(620, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Add a gauge"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *searchRow = new QHBoxLayout;
    m_search->setObjectName(QStringLiteral("tideSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search, e.g. Vlissingen, Lobith, IJmuiden"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    searchRow->addWidget(m_search, 1);
    m_tideOnly->setObjectName(QStringLiteral("tideOnly"));
    searchRow->addWidget(m_tideOnly);
    layout->addLayout(searchRow);

    auto *loading = new QWidget;
    auto *loadingLayout = new QHBoxLayout(loading);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new Spinner);
    loadingLayout->addWidget(new QLabel(QStringLiteral("Loading the gauges from Rijkswaterstaat…")));
    loadingLayout->addStretch();
    auto *failed = new QWidget;
    auto *failedLayout = new QHBoxLayout(failed);
    failedLayout->addStretch();
    m_error->setObjectName(QStringLiteral("tidePickerError"));
    failedLayout->addWidget(m_error);
    failedLayout->addStretch();
    m_list->setObjectName(QStringLiteral("tideList"));
    m_content->addWidget(loading);
    m_content->addWidget(failed);
    m_content->addWidget(m_list);
    m_content->setMinimumHeight(340);
    layout->addWidget(m_content, 1);

    auto *bottom = new QHBoxLayout;
    m_count->setObjectName(QStringLiteral("tideCount"));
    bottom->addWidget(m_count, 1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, &TideStationPickerSheet::refill);
    connect(m_tideOnly, &QCheckBox::toggled, this, &TideStationPickerSheet::refill);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { pick(m_list->row(item)); });

    loadCatalogue(load ? std::move(load) : Load([] { return TideStations::catalogue(); }));
}

QList<TideStations::Entry> TideStationPickerSheet::shown(const QList<TideStations::Entry> &all, const QSet<QString> &taken, const QString &query,
                                                    bool tideOnly)
{
    qsizetype from = 0;
    qsizetype to = query.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(query.at(from)))
        ++from;
    while (to > from && blank(query.at(to - 1)))
        --to;
    const QString trimmed = query.mid(from, to - from);
    const QLocale locale;
    const QString needle = locale.toLower(trimmed);
    QList<TideStations::Entry> list;
    for (const TideStations::Entry &entry : all) {
        if (taken.contains(entry.code) || (tideOnly && !entry.tide))
            continue;
        if (!needle.isEmpty() && !locale.toLower(entry.name).contains(needle) && !locale.toLower(entry.code).contains(needle))
            continue;
        list.append(entry);
    }
    return list;
}

QString TideStationPickerSheet::levelText(qint64 level)
{
    return (level > 0 ? QStringLiteral("+") : QString()) + QString::number(level) + QStringLiteral(" cm NAP");
}

QList<TideStations::Entry> TideStationPickerSheet::shownNow() const
{
    return shown(m_all, m_taken, m_search->text(), m_tideOnly->isChecked());
}

QString TideStationPickerSheet::countLine() const
{
    return m_count->text();
}

QCoro::Task<> TideStationPickerSheet::loadCatalogue(Load load)
{
    const QPointer<TideStationPickerSheet> self(this);
    auto loading = load();
    const TideStations::Listed listed = co_await std::move(loading);
    if (!self)
        co_return; // the sheet closed first
    m_loading = false;
    if (listed.error) {
        m_error->setText(QStringLiteral("Could not load the gauges: ") + *listed.error);
        m_content->setCurrentIndex(1);
    } else {
        m_all = listed.entries;
        m_content->setCurrentIndex(2);
    }
    refill();
}

void TideStationPickerSheet::refill()
{
    if (m_loading) {
        m_count->clear();
        return;
    }
    const QList<TideStations::Entry> list = shownNow();
    m_list->clear();
    for (const TideStations::Entry &entry : list) {
        auto *item = new QListWidgetItem(m_list);
        QWidget *row = entryRow(entry);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    m_count->setText(QStringLiteral("%1 of %2 gauges that reported in the last two days").arg(list.size()).arg(m_all.size()));
}

void TideStationPickerSheet::pick(int row)
{
    const QList<TideStations::Entry> list = shownNow();
    if (row < 0 || row >= list.size())
        return;
    const TideStations::Entry &entry = list.at(row);
    if (m_onPick)
        m_onPick(TideStation{entry.code, entry.name, entry.tide});
    accept();
}
