#include "feeds/cask/CaskBottlesPane.h"

#include "core/SymbolName.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "feeds/cask/CaskBottleSheet.h"
#include "feeds/cask/CaskFeed.h"
#include "feeds/cask/CaskPage.h"
#include "feeds/cask/CaskSettings.h"
#include "platform/FileManager.h"
#include "views/Confirmation.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/labels/Spinner.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/PaneRows.h"
#include "views/rows/RemoveMark.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kCaskBatchBarWidth = 120;

QLabel *caskSecondary(const QString &text, bool callout)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (callout)
        DesignKit::style(label, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    else
        DesignKit::style(label, DesignKit::ColorRole::secondaryLabel);
    return label;
}
} // namespace

CaskBottlesPane::CaskBottlesPane(const PaneContext &context, Seams seams, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_seams(std::move(seams))
    , m_feed(context.feed)
    , m_fileError(new StatusLabel(QString(), StatusKind::failed))
    , m_empty(caskSecondary(QStringLiteral("No bottles yet. Add one by searching Whiskystats or with its Whiskybase ID."), false))
    , m_rowList(new QVBoxLayout)
    , m_add(new QPushButton(QStringLiteral("Add Bottle…")))
    , m_import(new QPushButton(QStringLiteral("Import Whiskystats Export…")))
    , m_file(new QPushButton(QStringLiteral("Show cask.json")))
    , m_batchRow(new QWidget)
    , m_batchBar(new QProgressBar)
    , m_batchText(new QLabel)
    , m_fetchUnpriced(new QPushButton)
    , m_saveError(new StatusLabel(QString(), StatusKind::failed))
    , m_importNote(new StatusLabel(QString(), StatusKind::info))
{
    setObjectName(QStringLiteral("caskBottles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new FormSection(QStringLiteral("Bottles"));
    m_fileError->setObjectName(QStringLiteral("caskFileError"));
    section->addRow(m_fileError);
    m_empty->setWordWrap(true);
    section->addRow(m_empty);
    m_rowList->setContentsMargins(0, 0, 0, 0);
    m_rowList->setSpacing(4);
    section->addRow(m_rowList);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {m_add, m_import, m_file})
        button->setAutoDefault(false);
    buttons->addWidget(m_add);
    buttons->addWidget(m_import);
    buttons->addStretch(1);
    buttons->addWidget(m_file);
    section->addRow(buttons);

    auto *progress = new QHBoxLayout;
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    m_batchBar->setMaximumWidth(kCaskBatchBarWidth);
    m_batchBar->setTextVisible(false);
    progress->addWidget(m_batchBar);
    progress->addWidget(m_batchText);
    m_batchRow->setLayout(PaneRows::titled(QStringLiteral("Fetching prices"), progress));
    section->addRow(m_batchRow);
    m_fetchUnpriced->setAutoDefault(false);
    section->addRow(m_fetchUnpriced);
    m_saveError->setObjectName(QStringLiteral("caskSaveError"));
    m_importNote->setObjectName(QStringLiteral("caskImportNote"));
    section->addRow(m_saveError);
    section->addRow(m_importNote);

    auto *details = new DetailsDisclosure(QStringLiteral("Details"));
    details->addParagraph(QStringLiteral("Market value is Whiskystats' 90-day average of auction buyer prices (hammer plus fees), worldwide, "
                                         "in euros; a bottle without trades of its own uses its bottle group's. What you paid and when is "
                                         "optional; it stays on this computer and is shown only on your own bar. The list is cask.json in "
                                         "Quillmor's data folder (~/.local/share/KavriWorkspaceMac); a hand edit is picked up within a minute."));
    section->addRow(details);
    section->setFooter(QStringLiteral("What you paid stays on this computer. Whiskystats only sees the bottle IDs."));
    layout->addWidget(section);

    connect(m_file, &QPushButton::clicked, this, &CaskBottlesPane::showFile);
    connect(m_add, &QPushButton::clicked, this, &CaskBottlesPane::addBottle);
    connect(m_import, &QPushButton::clicked, this, &CaskBottlesPane::pickExport);
    connect(m_fetchUnpriced, &QPushButton::clicked, this, [this] {
        if (CaskFeed *cask = feed())
            cask->fetchUnpriced();
    });
    showState();
}

CaskBottlesPane::~CaskBottlesPane() = default;

CaskFeed *CaskBottlesPane::feed() const
{
    return qobject_cast<CaskFeed *>(m_feed.data());
}

QString CaskBottlesPane::key() const
{
    return m_context.secret ? m_context.secret(CaskPage::keyName()).trimmed() : QString();
}

QMessageBox *CaskBottlesPane::removal() const
{
    return m_removal;
}

void CaskBottlesPane::rebuildRows()
{
    while (QLayoutItem *item = m_rowList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    const CaskFeed *cask = feed();
    if (!cask)
        return;
    for (int index = 0; index < cask->bottles().size(); ++index) {
        Row parts;
        parts.bottleId = cask->bottles().at(index).id;
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        parts.name = new QLabel;
        parts.name->setTextFormat(Qt::PlainText);
        parts.summary = caskSecondary(QString(), true);
        texts->addWidget(parts.name);
        texts->addWidget(parts.summary);
        line->addLayout(texts, 1);
        parts.spinner = new Spinner;
        line->addWidget(parts.spinner, 0, Qt::AlignVCenter);
        parts.failed = new SymbolView(u"xmark.octagon.fill"_symbol, DesignKit::ColorRole::red, 14);
        parts.failed->setAccessibleName(QStringLiteral("Price fetch failed"));
        line->addWidget(parts.failed, 0, Qt::AlignVCenter);
        parts.actions = new QToolButton;
        parts.actions->setAutoRaise(true);
        parts.actions->setPopupMode(QToolButton::InstantPopup);
        parts.actions->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        parts.actions->setIcon(SymbolIcons::icon(u"ellipsis.circle"_symbol, DesignKit::ColorRole::secondaryLabel));
        auto *menu = new QMenu(parts.actions);
        parts.fetchNow = menu->addAction(QString());
        parts.edit = menu->addAction(QStringLiteral("Edit…"));
        parts.actions->setMenu(menu);
        line->addWidget(parts.actions, 0, Qt::AlignVCenter);
        parts.remove = new RemoveMark(QString(), [this, index] { askToRemove(index); });
        line->addWidget(parts.remove, 0, Qt::AlignVCenter);
        connect(parts.fetchNow, &QAction::triggered, this, [this, index] {
            CaskFeed *cask = feed();
            if (cask && index < cask->bottles().size())
                cask->refreshNow(cask->bottles().at(index).whiskyId);
        });
        connect(parts.edit, &QAction::triggered, this, [this, index] { editBottle(index); });
        m_rowList->addWidget(row);
        m_rows.append(parts);
    }
}

void CaskBottlesPane::showState()
{
    const CaskFeed *cask = feed();
    const QList<CaskBottle> bottles = cask ? cask->bottles() : QList<CaskBottle>();
    QStringList ids;
    for (const CaskBottle &bottle : bottles)
        ids.append(bottle.id);
    QStringList shown;
    for (const Row &row : std::as_const(m_rows))
        shown.append(row.bottleId);
    if (ids != shown)
        rebuildRows();

    const bool hasKey = !key().isEmpty();
    const std::optional<QString> busy = cask ? cask->busy() : std::nullopt;
    const int cost = cask ? CaskSettings::bottleCost(cask->cache()) : CaskSettings::bottleCost({});
    for (int i = 0; i < m_rows.size() && i < bottles.size(); ++i) {
        const CaskBottle &bottle = bottles.at(i);
        const Row &row = m_rows.at(i);
        const std::optional<CaskCache::Entry> entry = cask && cask->cache().entries.contains(bottle.whiskyId)
                                                          ? std::optional<CaskCache::Entry>(cask->cache().entries.value(bottle.whiskyId))
                                                          : std::nullopt;
        row.name->setText(bottle.name);
        row.summary->setText(CaskSettings::summary(bottle, entry));
        row.spinner->setVisible(busy == bottle.whiskyId);
        row.failed->setVisible(entry && entry->error);
        row.actions->setAccessibleName(QStringLiteral("Actions for ") + bottle.name);
        row.fetchNow->setText(QStringLiteral("Fetch Prices Now (%1 credits)").arg(cost));
        row.fetchNow->setEnabled(!busy && hasKey);
        row.remove->setTitle(bottle.name);
    }

    m_fileError->setVisible(cask && cask->fileError());
    m_fileError->setText(cask ? cask->fileError().value_or(QString()) : QString());
    m_empty->setVisible(bottles.isEmpty());
    m_add->setEnabled(hasKey);
    m_file->setEnabled(cask && QFileInfo::exists(cask->bottlesPath()));

    const std::optional<CaskFeed::Batch> batch = cask ? cask->batch() : std::nullopt;
    const qsizetype unpriced = cask ? cask->unpriced().size() : 0;
    m_batchRow->setVisible(batch.has_value());
    if (batch) {
        m_batchBar->setRange(0, std::max(batch->total, 1));
        m_batchBar->setValue(std::min(batch->done, std::max(batch->total, 1)));
        m_batchText->setText(QStringLiteral("%1 of %2").arg(batch->done).arg(batch->total));
    }
    m_fetchUnpriced->setVisible(!batch && unpriced > 0);
    m_fetchUnpriced->setText(QStringLiteral("Fetch Prices for %1 Without (%2 credits)").arg(unpriced).arg(unpriced * cost));
    m_fetchUnpriced->setEnabled(hasKey && !busy);

    m_saveError->setVisible(m_saveErrorText.has_value());
    m_saveError->setText(m_saveErrorText.value_or(QString()));
    m_importNote->setVisible(m_importNoteText.has_value());
    m_importNote->setText(m_importNoteText.value_or(QString()));
}

void CaskBottlesPane::save(const QList<CaskBottle> &bottles)
{
    CaskFeed *cask = feed();
    if (!cask)
        return;
    if (const std::optional<QString> failed = cask->saveBottles(bottles))
        m_saveErrorText = QStringLiteral("Could not save: ") + *failed;
    else
        m_saveErrorText.reset();
    showState();
}

void CaskBottlesPane::saveBottle(const CaskBottle &bottle)
{
    CaskFeed *cask = feed();
    if (!cask)
        return;
    QList<CaskBottle> next = cask->bottles();
    const auto same = std::find_if(next.begin(), next.end(), [&bottle](const CaskBottle &held) { return held.id == bottle.id; });
    if (same != next.end())
        *same = bottle;
    else
        next.append(bottle);
    save(next);
    // Whether or not the list was stored: a whisky without prices is priced once.
    const auto entry = cask->cache().entries.constFind(bottle.whiskyId);
    if (entry == cask->cache().entries.cend() || !entry->pricing)
        cask->refreshNow(bottle.whiskyId);
}

void CaskBottlesPane::addBottle()
{
    if (m_sheet || !feed() || key().isEmpty())
        return;
    m_sheet = new CaskBottleSheet(feed(), std::nullopt, [this](const CaskBottle &bottle) { saveBottle(bottle); }, this);
    m_sheet->open();
}

void CaskBottlesPane::editBottle(int index)
{
    CaskFeed *cask = feed();
    if (m_sheet || !cask || index < 0 || index >= cask->bottles().size())
        return;
    m_sheet = new CaskBottleSheet(cask, cask->bottles().at(index), [this](const CaskBottle &bottle) { saveBottle(bottle); }, this);
    m_sheet->open();
}

void CaskBottlesPane::askToRemove(int index)
{
    const CaskFeed *cask = feed();
    if (!cask || index < 0 || index >= cask->bottles().size())
        return;
    const CaskBottle pending = cask->bottles().at(index);
    m_removal = Confirmation::ask(this,
                                  {QStringLiteral("Remove ") + pending.name + QStringLiteral("?"),
                                   QStringLiteral("The bottle, with what you paid and when, is deleted from Divive Zudirizad."),
                                   QStringLiteral("Remove")},
                                  [this, id = pending.id] {
                                      CaskFeed *current = feed();
                                      if (!current)
                                          return;
                                      QList<CaskBottle> next = current->bottles();
                                      next.removeIf([&id](const CaskBottle &bottle) { return bottle.id == id; });
                                      save(next);
                                  });
}

void CaskBottlesPane::showFile()
{
    const CaskFeed *cask = feed();
    if (!cask || !QFileInfo::exists(cask->bottlesPath()))
        return;
    if (m_seams.reveal)
        m_seams.reveal(cask->bottlesPath());
    else
        FileManager().showItem(cask->bottlesPath(), this);
}

QMessageBox *CaskBottlesPane::importQuestion() const
{
    return m_importQuestion;
}

void CaskBottlesPane::pickExport()
{
    auto *dialog = new QFileDialog(this, QStringLiteral("Import Whiskystats Export"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("Whiskystats export (*.xlsx *.XLSX *.csv *.CSV)"), QStringLiteral("Spreadsheet (*.xlsx *.XLSX)"),
                            QStringLiteral("Comma-separated text (*.csv *.CSV)")});
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) { readExport(path); });
    dialog->open();
}

QCoro::Task<> CaskBottlesPane::readExport(QString path)
{
    const QPointer<CaskBottlesPane> self(this);
    std::optional<CaskImport::Result> read;
    std::optional<QString> failure;
    try {
        auto reading = CaskImport::read(path, m_seams.import);
        read = co_await std::move(reading);
    } catch (const CaskImport::Failure &error) {
        failure = error.description();
    }
    if (!self)
        co_return;
    if (failure) {
        m_importNoteText = failure;
        showState();
        co_return;
    }
    m_pendingImport = read;
    m_importNoteText.reset();
    showState();
    const CaskFeed *cask = feed();
    const qsizetype current = cask ? cask->bottles().size() : 0;
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(importTitle());
    box->setInformativeText(QStringLiteral("The export is your whole collection, so it replaces the %1 bottle%2 in Divive Zudirizad now. Prices "
                                           "already fetched are kept for bottles that stay. Nothing is sent to Whiskystats until prices are "
                                           "fetched.")
                                .arg(current)
                                .arg(current == 1 ? QString() : QStringLiteral("s")));
    QPushButton *replace = box->addButton(QStringLiteral("Replace the List"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(replace);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, replace, result = *read](QAbstractButton *button) {
        if (button == replace)
            replaceWith(result);
    });
    // However the question closes, nothing waits any more.
    connect(box, &QDialog::finished, this, [this] { m_pendingImport.reset(); });
    m_importQuestion = box;
    box->open();
}

QString CaskBottlesPane::importTitle() const
{
    if (!m_pendingImport)
        return {};
    return QStringLiteral("Import %1 different bottles, %2 in total?").arg(m_pendingImport->bottles.size()).arg(m_pendingImport->total);
}

void CaskBottlesPane::replaceList()
{
    if (m_pendingImport)
        replaceWith(*m_pendingImport);
}

void CaskBottlesPane::replaceWith(const CaskImport::Result &result)
{
    CaskFeed *cask = feed();
    if (!cask)
        return;
    save(CaskImport::merge(result.bottles, cask->bottles()));
    QSet<QString> missing;
    for (const CaskBottle &bottle : result.bottles) {
        const auto entry = cask->cache().entries.constFind(bottle.whiskyId);
        if (entry == cask->cache().entries.cend() || !entry->pricing)
            missing.insert(bottle.whiskyId);
    }
    QString note = QStringLiteral("Imported %1 bottles (%2 in total)").arg(result.bottles.size()).arg(result.total);
    if (result.skipped >= 1)
        note += QStringLiteral(", %1 rows without a Whiskybase ID skipped").arg(result.skipped);
    // The credits named are the price's alone, whatever the lots switch says.
    if (!missing.isEmpty())
        note += QStringLiteral(". %1 still need prices: press Fetch Prices, or they come one by one while Divive Zudirizad is on the bar, %2 credits each.")
                    .arg(missing.size())
                    .arg(CaskFeed::pricingCredits);
    else
        note += QLatin1Char('.');
    m_importNoteText = note;
    m_pendingImport.reset();
    showState();
}
