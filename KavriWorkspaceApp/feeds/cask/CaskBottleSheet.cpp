#include "feeds/cask/CaskBottleSheet.h"

#include "design/DesignKit.h"
#include "foundation/Timing.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int kCaskSheetWidth = 620;
constexpr int kCaskHitListHeight = 180;
constexpr int kCaskHitIdWidth = 74;

QLabel *caskSheetText(const QString &text, DesignKit::FontRole font, DesignKit::ColorRole color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    DesignKit::style(label, font, color);
    return label;
}
} // namespace

CaskBottleSheet::CaskBottleSheet(CaskFeed *feed, std::optional<CaskBottle> bottle, std::function<void(const CaskBottle &)> onSave, QWidget *parent)
    : QDialog(parent)
    , m_editor(feed, std::move(bottle))
    , m_onSave(std::move(onSave))
    , m_title(caskSheetText(QString(), DesignKit::FontRole::title3, DesignKit::ColorRole::label))
    , m_query(new QLineEdit)
    , m_searchButton(new QPushButton)
    , m_note(caskSheetText(QString(), DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel))
    , m_hitArea(new QScrollArea)
    , m_hitLayout(new QVBoxLayout)
    , m_hitHint(caskSheetText(QStringLiteral("Same name, different ID: different bottlings or labels. A group (BG) covers bottlings that only "
                                             "differ in details; pick one from Whiskybase if you know it, else the group."),
                              DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel))
    , m_form(new QFormLayout)
    , m_whiskyId(new QLineEdit)
    , m_name(new QLineEdit)
    , m_quantity(new QSpinBox)
    , m_price(new QLineEdit)
    , m_bought(new QCheckBox(QStringLiteral("Bought on")))
    , m_date(new QDateEdit)
    , m_addLine(caskSheetText(QString(), DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel))
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_save(new QPushButton)
{
    setObjectName(QStringLiteral("caskBottleSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kCaskSheetWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    layout->addWidget(m_title);

    auto *searchPart = new QVBoxLayout;
    searchPart->setSpacing(4);
    searchPart->addWidget(caskSheetText(QStringLiteral("Find on Whiskystats"), DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel));
    auto *searchRow = new QHBoxLayout;
    m_query->setAccessibleName(QStringLiteral("Search"));
    m_query->setPlaceholderText(QStringLiteral("Name, e.g. Lagavulin 16, or a Whiskybase ID or link"));
    m_searchButton->setAutoDefault(false);
    searchRow->addWidget(m_query, 1);
    searchRow->addWidget(m_searchButton);
    searchPart->addLayout(searchRow);
    m_note->setWordWrap(true);
    searchPart->addWidget(m_note);
    auto *hitBox = new QWidget;
    m_hitLayout->setContentsMargins(0, 0, 0, 0);
    m_hitLayout->setSpacing(2);
    m_hitLayout->addStretch(1);
    hitBox->setLayout(m_hitLayout);
    m_hitArea->setWidget(hitBox);
    m_hitArea->setWidgetResizable(true);
    m_hitArea->setFixedHeight(kCaskHitListHeight);
    m_hitArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    searchPart->addWidget(m_hitArea);
    m_hitHint->setWordWrap(true);
    searchPart->addWidget(m_hitHint);
    layout->addLayout(searchPart);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *form = m_form;
    m_whiskyId->setPlaceholderText(QStringLiteral("WB12345 or BG…"));
    form->addRow(QStringLiteral("Whisky ID"), m_whiskyId);
    form->addRow(QStringLiteral("Name on the bar"), m_name);
    m_quantity->setRange(1, CaskBottleEditor::maxQuantity);
    m_quantity->setPrefix(QStringLiteral("Bottles: "));
    form->addRow(m_quantity);
    m_price->setPlaceholderText(QStringLiteral("Optional"));
    auto *validator = new QDoubleValidator(m_price);
    validator->setNotation(QDoubleValidator::StandardNotation);
    m_price->setValidator(validator);
    form->addRow(QStringLiteral("Paid per bottle (€)"), m_price);
    form->addRow(m_bought);
    m_date->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    m_date->setCalendarPopup(true);
    form->addRow(QStringLiteral("Date"), m_date);
    layout->addLayout(form);
    layout->addWidget(m_addLine);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setAutoDefault(false);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // The fields are filled once from the bottle; afterwards the state follows the fields
    // (and a picked hit fills the two it sets).
    const CaskBottle &start = m_editor.bottle();
    m_whiskyId->setText(start.whiskyId);
    m_name->setText(start.name);
    m_quantity->setValue(int(std::clamp<qint64>(start.quantity, 1, CaskBottleEditor::maxQuantity)));
    if (start.price)
        m_price->setText(QLocale().toString(*start.price, 'f', QLocale::FloatingPointShortest));
    m_bought->setChecked(m_editor.hasDate());
    m_date->setMaximumDate(Timing::now().toLocalTime().date());
    m_date->setDate(m_editor.date());

    connect(m_query, &QLineEdit::textEdited, this, [this](const QString &text) { m_editor.setQuery(text); });
    connect(m_query, &QLineEdit::returnPressed, this, [this] { m_editor.search(); });
    connect(m_searchButton, &QPushButton::clicked, this, [this] { m_editor.search(); });
    connect(m_whiskyId, &QLineEdit::textEdited, this, [this](const QString &text) { m_editor.setWhiskyId(text); });
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { m_editor.setName(text); });
    connect(m_quantity, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_quiet)
            m_editor.setQuantity(value);
    });
    connect(m_price, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (text.trimmed().isEmpty()) {
            m_editor.setPrice(std::nullopt);
            return;
        }
        bool ok = false;
        const double value = QLocale().toDouble(text.trimmed(), &ok);
        if (ok && std::isfinite(value))
            m_editor.setPrice(value);
    });
    connect(m_bought, &QCheckBox::toggled, this, [this](bool on) { m_editor.setHasDate(on); });
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate &date) {
        if (!m_quiet)
            m_editor.setDate(date);
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_editor.canSave())
            return;
        if (m_onSave)
            m_onSave(m_editor.finished());
        accept();
    });
    connect(&m_editor, &CaskBottleEditor::changed, this, &CaskBottleSheet::refresh);
    refresh();
}

void CaskBottleSheet::refresh()
{
    m_quiet = true;
    m_title->setText(m_editor.title());
    m_searchButton->setText(m_editor.searchTitle());
    m_searchButton->setEnabled(m_editor.canSearch());
    m_note->setVisible(m_editor.searchNote().has_value());
    m_note->setText(m_editor.searchNote().value_or(QString()));
    const CaskBottle &bottle = m_editor.bottle();
    // A hit picked fills the fields it sets; typing leaves them as typed.
    if (m_whiskyId->text() != bottle.whiskyId)
        m_whiskyId->setText(bottle.whiskyId);
    if (m_name->text() != bottle.name)
        m_name->setText(bottle.name);
    m_date->setVisible(m_editor.hasDate());
    m_form->setRowVisible(m_date, m_editor.hasDate());
    m_addLine->setVisible(m_editor.isNew());
    m_addLine->setText(QStringLiteral("Adding fetches the bottle's prices once (%1 credits).").arg(m_editor.addCredits()));
    m_save->setText(m_editor.isNew() ? QStringLiteral("Add") : QStringLiteral("Save"));
    m_save->setEnabled(m_editor.canSave());
    showHits();
    m_quiet = false;
}

void CaskBottleSheet::showHits()
{
    const QList<WhiskyStats::Hit> hits = m_editor.hits().mid(0, CaskBottleEditor::shownHits);
    m_hitArea->setVisible(!hits.isEmpty());
    m_hitHint->setVisible(!hits.isEmpty());
    if (hits == m_shownHits && m_shownPick == m_editor.bottle().whiskyId)
        return;
    m_shownHits = hits;
    m_shownPick = m_editor.bottle().whiskyId;
    // A row may be the one being clicked: it goes once its signal is done.
    for (QPushButton *row : std::as_const(m_hitRows)) {
        m_hitLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_hitRows.clear();
    const QColor accent = DesignKit::color(DesignKit::ColorRole::accent, palette());
    for (const WhiskyStats::Hit &hit : hits) {
        auto *row = new QPushButton;
        row->setFlat(true);
        row->setAutoDefault(false);
        row->setAccessibleName(hit.whiskyId + QLatin1Char(' ') + hit.name);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        line->setSpacing(8);
        QLabel *id = caskSheetText(hit.whiskyId, DesignKit::FontRole::calloutMonospaced, DesignKit::ColorRole::secondaryLabel);
        id->setFixedWidth(kCaskHitIdWidth);
        line->addWidget(id);
        QLabel *name = caskSheetText(hit.name, DesignKit::FontRole::body, DesignKit::ColorRole::label);
        line->addWidget(name, 1);
        if (hit.whiskyId.startsWith(QLatin1String("BG")))
            line->addWidget(caskSheetText(QStringLiteral("Group"), DesignKit::FontRole::caption, DesignKit::ColorRole::secondaryLabel));
        // A button takes no size from the layout inside it.
        row->setFixedHeight(row->fontMetrics().height() + 10);
        if (hit.whiskyId == m_editor.bottle().whiskyId)
            row->setStyleSheet(QStringLiteral("QPushButton { background-color: rgba(%1, %2, %3, 51); border: none; }")
                                   .arg(accent.red())
                                   .arg(accent.green())
                                   .arg(accent.blue()));
        connect(row, &QPushButton::clicked, this, [this, hit] { m_editor.pick(hit); });
        m_hitLayout->insertWidget(m_hitLayout->count() - 1, row);
        m_hitRows.append(row);
    }
}
