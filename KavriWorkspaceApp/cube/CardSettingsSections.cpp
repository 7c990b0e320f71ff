/*
 * Builds the settings section for one card kind and keeps it in step with AppSettings in both
 * directions. The constructor picks one build function by kind; each creates its controls, writes
 * user actions straight into AppSettings, and connects the matching change signals to
 * showSettings(). showSettings() then refreshes only the controls whose member pointer the chosen
 * build set, so the other pointers stay null and are skipped. Kinds the bar draws live get no
 * section at all.
 */
#include "cube/CardSettingsSections.h"

#include "core/AppModel.h"
#include "cube/CalendarPicker.h"
#include "cube/CryptoStats.h"
#include "cube/CubeArea.h"
#include "cube/CubeCardsView.h"
#include "cube/MusicControls.h"
#include "design/DesignKit.h"
#include "settings/SettingsBinding.h"
#include "software/pages/CompanionSettingsPanes.h"
#include "views/FormSection.h"
#include "views/LocationSummaryRow.h"
#include "window/SettingsWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One segment of the date style control: its button text and the style it stores.
struct CardSettingsDateChoice {
    const char *label;
    AppSettings::DateStyle style;
};

// Button order follows this array; each button's id in the group is the style's integer value.
constexpr CardSettingsDateChoice kCardSettingsDateStyles[] = {
    {"Long", AppSettings::DateStyle::long_},
    {"Short", AppSettings::DateStyle::short_},
    {"Numeric", AppSettings::DateStyle::numeric},
};

// The plan menu's entries, in this order, each carrying int(plan) as item data.
constexpr AppSettings::ClaudePlan kCardSettingsPlans[] = {
    AppSettings::ClaudePlan::pro, AppSettings::ClaudePlan::max5, AppSettings::ClaudePlan::max20, AppSettings::ClaudePlan::api};

// Plain text, so a title or file name containing markup characters is shown as typed.
QLabel *cardSettingsLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A titled row: the title on the leading side, `content` on the trailing side.
QHBoxLayout *cardSettingsRow(const QString &title, QLayout *content)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(DesignKit::Spacing::regular);
    row->addWidget(cardSettingsLabel(title));
    // The stretch pushes `content` to the trailing edge however wide the section is.
    row->addStretch(1);
    row->addLayout(content);
    return row;
}

// Wraps a single widget in a spaced layout so it can go through the layout overload above.
QHBoxLayout *cardSettingsRow(const QString &title, QWidget *content)
{
    auto *box = new QHBoxLayout;
    box->setSpacing(DesignKit::Spacing::regular);
    box->addWidget(content);
    return cardSettingsRow(title, box);
}

// A secondary text and a button beside it, as the units and picture rows show them.
QHBoxLayout *cardSettingsTextAndButton(QLabel *text, QPushButton *button)
{
    // Styles and formats the label here, so callers only create it; the button is added as given.
    auto *row = new QHBoxLayout;
    row->setSpacing(DesignKit::Spacing::regular);
    text->setTextFormat(Qt::PlainText);
    DesignKit::style(text, DesignKit::ColorRole::secondaryLabel);
    row->addWidget(text);
    row->addWidget(button);
    return row;
}

// Replaces a field's text unless it already says what is stored (`same`), so that a field
// the user is typing in keeps its text and cursor when its own write comes back.
template<typename Same>
void cardSettingsShowField(QLineEdit *field, const QString &text, Same same)
{
    if (!same(field->text()))
        field->setText(text);
}

} // namespace

CardSettingsSections::CardSettingsSections(Theme kind, AppModel &model, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_model(model)
    , m_settings(settings)
{
    // Gives each section a name such as "weatherCardSettings", built from the kind's raw value.
    setObjectName(kind.rawValue() + QStringLiteral("CardSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // All five coin kinds share one section that edits the whole coin list.
    switch (kind.kind()) {
    case Theme::weather:
        buildWeather();
        break;
    case Theme::music:
        buildMusic();
        break;
    case Theme::claude:
        buildClaude();
        break;
    case Theme::crypto:
    case Theme::crypto2:
    case Theme::crypto3:
    case Theme::crypto4:
    case Theme::crypto5:
        buildCoins();
        break;
    case Theme::calendar:
        buildCalendars();
        break;
    case Theme::picture:
        buildPicture();
        break;
    case Theme::date:
        buildDate();
        break;
    case Theme::cpu:
    case Theme::network:
    case Theme::battery:
    case Theme::disk:
    case Theme::worldclock:
    case Theme::diskio:
    case Theme::topcpu:
    case Theme::uptime:
    case Theme::clock:
        // The bar draws these live; nothing here shapes them.
        break;
    }
    // For live-feed kinds m_section is still null, so the widget stays empty.
    if (m_section)
        layout->addWidget(m_section);
    // Fills the new controls once from the stored settings; later refreshes come from the change
    // signals connected above.
    showSettings();
}

CardSettingsSections::~CardSettingsSections() = default;

void CardSettingsSections::registerPanes()
{
    // Registers a pane factory for each of these five raw values; each pane created later is a new
    // section for that kind, built from the context's model and settings.
    for (const char *page : {"weather", "crypto", "calendar", "claude", "music"}) {
        const QString name = QString::fromLatin1(page);
        const std::optional<Theme> kind = Theme::fromRawValue(name);
        // A misspelt name stops debug builds here; release builds skip it.
        Q_ASSERT(kind);
        if (!kind)
            continue;
        CompanionSettingsPanes::registerPane(name, [kind = *kind](const CompanionSettingsPanes::Context &context) {
            return new CardSettingsSections(kind, context.model, context.settings);
        });
    }
}

// Example: imperial with clock24h false gives "°F · 12-hour clock"; anything but imperial shows
// °C.
QString CardSettingsSections::unitsText(AppSettings::Units units, bool clock24h)
{
    return (units == AppSettings::Units::imperial ? QStringLiteral("°F") : QStringLiteral("°C")) + QStringLiteral(" · ")
           + (clock24h ? QStringLiteral("24-hour") : QStringLiteral("12-hour")) + QStringLiteral(" clock");
}

// Starts with None, whose empty id clears a slot, then one "ticker — name" entry per known coin in
// that list's order, and ends with the current value when no known id equals it exactly.
QList<CardSettingsSections::CoinOption> CardSettingsSections::coinOptions(const QString &current)
{
    QList<CoinOption> options{{QStringLiteral("None"), QString()}};
    bool known = false;
    for (const CryptoStats::KnownCoin &coin : CryptoStats::knownCoins()) {
        options.append({coin.ticker + QStringLiteral(" — ") + coin.name, coin.id});
        known = known || coin.id == current;
    }
    // A value typed or stored by hand stays visible as itself, also when it matches a known
    // id only in another letter case.
    if (!current.isEmpty() && !known)
        options.append({current, current});
    return options;
}

// Stored in lower case; the currency menu shows them in upper case and keeps the lower-case code
// as item data.
const QStringList &CardSettingsSections::currencies()
{
    static const QStringList list{QStringLiteral("eur"), QStringLiteral("usd"), QStringLiteral("gbp"),
                                  QStringLiteral("chf"), QStringLiteral("jpy"), QStringLiteral("btc")};
    return list;
}

// Reads a whole number in the given locale after trimming; in an English locale "20,000,000" gives
// 20000000, while "-5", "" and "1.5" give nothing.
std::optional<qint64> CardSettingsSections::parseBudget(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const qint64 tokens = locale.toLongLong(text.trimmed(), &ok);
    if (!ok || tokens < 0)
        return std::nullopt;
    return tokens;
}

// An index past the stored list gives an empty string, the same as an unused slot.
QString CardSettingsSections::coin(int index) const
{
    return m_settings.cryptoCoins().value(index);
}

// Out-of-range indexes are ignored; a shorter stored list is padded with empty ids first, so with
// ["a"] stored, setting index 2 to "c" stores ["a", "", "c"].
void CardSettingsSections::setCoin(int index, const QString &value)
{
    if (index < 0 || index >= coinFields)
        return;
    QStringList coins = m_settings.cryptoCoins();
    while (coins.size() < coinFields)
        coins.append(QString());
    coins[index] = value;
    m_settings.setCryptoCoins(coins);
}

QPushButton *CardSettingsSections::dateStyleButton(AppSettings::DateStyle style) const
{
    // Null before buildDate() has run, since the group is only made there.
    return m_dateStyles ? qobject_cast<QPushButton *>(m_dateStyles->button(int(style))) : nullptr;
}

void CardSettingsSections::buildWeather()
{
    m_section = new FormSection(QStringLiteral("Weather"), this);
    auto *location = new LocationSummaryRow;
    SettingsBinding::bindLocationSummary(*location, m_settings);
    m_section->addRow(location);

    m_unitsText = new QLabel;
    m_unitsButton = new QPushButton(QStringLiteral("Change…"));
    m_unitsButton->setAutoDefault(false);
    m_section->addRow(cardSettingsRow(QStringLiteral("Units"), cardSettingsTextAndButton(m_unitsText, m_unitsButton)));
    // Units are not edited here; the button opens the location tab of the settings window.
    connect(m_unitsButton, &QPushButton::clicked, this, [] { SettingsWindow::open(SettingsTab::location); });
    // Both the units and the clock format feed the units text, so either change refreshes it.
    connect(&m_settings, &AppSettings::unitsChanged, this, &CardSettingsSections::showSettings);
    connect(&m_settings, &AppSettings::clock24hChanged, this, &CardSettingsSections::showSettings);
    m_section->setFooter(QStringLiteral("Location and units are set once, in Settings → Location & Units."));
}

void CardSettingsSections::buildMusic()
{
    m_section = new FormSection(QStringLiteral("Music"), this);
    m_section->addRow(new MusicControls(m_model));
}

void CardSettingsSections::buildClaude()
{
    m_section = new FormSection(QStringLiteral("Claude Code"), this);
    // Each entry carries int(plan), which the activated handler turns back into the plan.
    m_plan = new QComboBox;
    m_plan->setAccessibleName(QStringLiteral("Plan"));
    for (AppSettings::ClaudePlan plan : kCardSettingsPlans)
        m_plan->addItem(AppSettings::claudePlanLabel(plan), int(plan));
    m_section->addRow(cardSettingsRow(QStringLiteral("Plan"), m_plan));
    // activated fires only for user choices, so showSettings() setting the index does not write
    // back.
    connect(m_plan, &QComboBox::activated, this,
            [this](int index) { m_settings.setClaudePlan(AppSettings::ClaudePlan(m_plan->itemData(index).toInt())); });

    m_budget = new QLineEdit;
    m_budget->setAccessibleName(QStringLiteral("Daily budget"));
    m_budget->setPlaceholderText(QStringLiteral("Tokens, e.g. 20000000"));
    m_budget->setAlignment(Qt::AlignRight);
    m_section->addRow(cardSettingsRow(QStringLiteral("Daily budget"), m_budget));
    // textEdited, unlike textChanged, does not fire for setText(), so refreshing the field from
    // the stored budget never writes it again.
    connect(m_budget, &QLineEdit::textEdited, this, &CardSettingsSections::budgetEdited);
    // Leaving the field shows the stored budget in the locale's own form, also after
    // input that changed nothing.
    connect(m_budget, &QLineEdit::editingFinished, this, [this] {
        m_budget->setText(QLocale().toString(m_settings.claudeDailyBudget()));
    });

    m_notify = new QCheckBox(QStringLiteral("Notify me when a session waits for me"));
    m_section->addRow(m_notify);
    connect(m_notify, &QCheckBox::clicked, this, [this](bool on) { m_settings.setClaudeNotifyWaiting(on); });

    // A change to any of the three stored values refreshes all three controls.
    for (auto changed : {&AppSettings::claudePlanChanged, &AppSettings::claudeDailyBudgetChanged,
                         &AppSettings::claudeNotifyWaitingChanged})
        connect(&m_settings, changed, this, &CardSettingsSections::showSettings);
    m_section->setFooter(
        QStringLiteral("Anthropic publishes no per-plan limits, so the % is against your own budget; 0 shows no %."));
}

void CardSettingsSections::budgetEdited(const QString &text)
{
    // Negative or unreadable input leaves the stored budget as it is.
    if (const std::optional<qint64> tokens = parseBudget(text, QLocale()))
        m_settings.setClaudeDailyBudget(*tokens);
}

void CardSettingsSections::buildCoins()
{
    m_section = new FormSection(QStringLiteral("Coins"), this);
    // Each slot gets a menu of known coins and a field for a typed id; both write the same list
    // entry, captured by index.
    for (int index = 0; index < coinFields; ++index) {
        const QString title = QStringLiteral("Coin ") + QString::number(index + 1);
        auto *picker = new QComboBox;
        picker->setAccessibleName(title);
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        auto *field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("or a CoinGecko id"));
        field->setAccessibleName(title + QStringLiteral(", CoinGecko id"));
        auto *controls = new QHBoxLayout;
        controls->setSpacing(DesignKit::Spacing::regular);
        controls->addWidget(picker);
        controls->addWidget(field);
        m_section->addRow(cardSettingsRow(title, controls));
        m_coinPickers.append(picker);
        m_coinFields.append(field);

        // The chosen entry's item data is the id, so choosing None stores an empty id.
        connect(picker, &QComboBox::activated, this,
                [this, index, picker](int option) { setCoin(index, picker->itemData(option).toString()); });
        // Typed ids are stored in lower case; typing "Abc" stores "abc" while the field keeps the
        // capital, since showCoins() accepts a lower-case match.
        connect(field, &QLineEdit::textEdited, this, [this, index](const QString &text) { setCoin(index, text.toLower()); });
        // Once the user is done, the field shows the id as stored.
        connect(field, &QLineEdit::editingFinished, this, [this, index, field] {
            const QString stored = coin(index);
            if (field->text() != stored)
                field->setText(stored);
        });
    }

    m_currency = new QComboBox;
    m_currency->setAccessibleName(QStringLiteral("Currency"));
    for (const QString &code : currencies())
        m_currency->addItem(code.toUpper(), code);
    m_section->addRow(cardSettingsRow(QStringLiteral("Currency"), m_currency));
    connect(m_currency, &QComboBox::activated, this,
            [this](int index) { m_settings.setCryptoCurrency(m_currency->itemData(index).toString()); });

    // Changes made elsewhere, or by this section's own writes, come back through these signals
    // into showCoins() and the currency menu.
    connect(&m_settings, &AppSettings::cryptoCoinsChanged, this, &CardSettingsSections::showSettings);
    connect(&m_settings, &AppSettings::cryptoCurrencyChanged, this, &CardSettingsSections::showSettings);
    m_section->setFooter(QStringLiteral("Each coin is its own card on the cube and uses one of its ")
                         + QString::number(CubeArea::maxCubeCards) + QStringLiteral(" slots."));
}

void CardSettingsSections::buildCalendars()
{
    m_section = new FormSection(QStringLiteral("Calendars"), this);
    m_section->addRow(new CalendarPicker(m_settings));
}

void CardSettingsSections::buildPicture()
{
    m_section = new FormSection(QStringLiteral("Picture"), this);
    m_pictureText = new QLabel;
    m_pictureButton = new QPushButton;
    m_pictureButton->setAutoDefault(false);
    m_section->addRow(cardSettingsRow(QStringLiteral("Picture"), cardSettingsTextAndButton(m_pictureText, m_pictureButton)));
    // The row follows the stored path, so nothing waits for the chooser to finish.
    connect(m_pictureButton, &QPushButton::clicked, this, [this] { CubeCardsView::choosePicture(m_settings, window()); });
    connect(&m_settings, &AppSettings::vivoPicturePathChanged, this, &CardSettingsSections::showSettings);
}

void CardSettingsSections::buildDate()
{
    m_section = new FormSection(QStringLiteral("Date"), this);
    // Parented to this widget so it lives as long as the section; a QButtonGroup is exclusive by
    // default, so one segment is checked at a time.
    m_dateStyles = new QButtonGroup(this);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const CardSettingsDateChoice &choice : kCardSettingsDateStyles) {
        auto *segment = new QPushButton(QString::fromUtf8(choice.label));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // The id is the style's integer value, which idClicked hands back and showSettings() looks
        // up.
        m_dateStyles->addButton(segment, int(choice.style));
        segments->addWidget(segment);
    }
    m_section->addRow(cardSettingsRow(QStringLiteral("Style"), segments));
    connect(m_dateStyles, &QButtonGroup::idClicked, this,
            [this](int style) { m_settings.setDateStyle(AppSettings::DateStyle(style)); });

    m_weekday = new QCheckBox(QStringLiteral("Weekday"));
    m_year = new QCheckBox(QStringLiteral("Year"));
    m_section->addRow(m_weekday);
    m_section->addRow(m_year);
    connect(m_weekday, &QCheckBox::clicked, this, [this](bool on) { m_settings.setDateShowWeekday(on); });
    connect(m_year, &QCheckBox::clicked, this, [this](bool on) { m_settings.setDateShowYear(on); });

    for (auto changed : {&AppSettings::dateStyleChanged, &AppSettings::dateShowWeekdayChanged, &AppSettings::dateShowYearChanged})
        connect(&m_settings, changed, this, &CardSettingsSections::showSettings);
}

void CardSettingsSections::showSettings()
{
    // Each block runs only when its kind's builder created the controls it touches.
    if (m_unitsText)
        m_unitsText->setText(unitsText(m_settings.units(), m_settings.clock24h()));
    if (m_dateStyles) {
        // A stored style with no segment gives a null button and leaves the previous check as it
        // is.
        if (QAbstractButton *button = m_dateStyles->button(int(m_settings.dateStyle())))
            button->setChecked(true);
        m_weekday->setChecked(m_settings.dateShowWeekday());
        m_year->setChecked(m_settings.dateShowYear());
    }
    if (m_plan) {
        // A plan not in the menu gives index -1, which clears the selection.
        m_plan->setCurrentIndex(m_plan->findData(int(m_settings.claudePlan())));
        const qint64 budget = m_settings.claudeDailyBudget();
        // The field keeps its text while it parses to the stored budget, so typing "20000000" is
        // not rewritten mid-edit as "20,000,000" in a grouping locale.
        cardSettingsShowField(m_budget, QLocale().toString(budget),
                              [budget](const QString &text) { return parseBudget(text, QLocale()) == budget; });
        m_notify->setChecked(m_settings.claudeNotifyWaiting());
    }
    if (m_currency) {
        showCoins();
        // The card reads the currency in lower case, so a hand-edited "EUR" shows as EUR.
        m_currency->setCurrentIndex(m_currency->findData(m_settings.cryptoCurrency(), Qt::UserRole, Qt::MatchFixedString));
    }
    if (m_pictureButton) {
        const QString path = m_settings.vivoPicturePath();
        // Shows only the file name of the stored path; an empty path reads as none chosen, and the
        // button offers Choose… instead of Change….
        m_pictureText->setText(path.isEmpty() ? QStringLiteral("None chosen") : QFileInfo(path).fileName());
        m_pictureButton->setText(path.isEmpty() ? QStringLiteral("Choose…") : QStringLiteral("Change…"));
    }
}

// For each slot, refreshes the menu entries, selects the entry whose id equals the stored value
// and updates the field unless it already matches.
void CardSettingsSections::showCoins()
{
    for (int index = 0; index < coinFields; ++index) {
        const QString value = coin(index);
        QComboBox *picker = m_coinPickers[index];
        const QList<CoinOption> options = coinOptions(value);
        // The menu is refilled only when its choices differ, so an open menu stays as it is.
        bool same = picker->count() == options.size();
        // Compares ids and labels entry by entry; any difference, or a different count, forces a
        // full refill.
        for (int option = 0; same && option < options.size(); ++option)
            same = picker->itemData(option).toString() == options[option].id && picker->itemText(option) == options[option].label;
        if (!same) {
            // clear() and addItem() do not emit activated, so refilling writes nothing back to the
            // settings.
            picker->clear();
            for (const CoinOption &option : options)
                picker->addItem(option.label, option.id);
        }
        // coinOptions() always includes an entry with exactly the stored id, so one entry is
        // selected; an empty value selects None.
        for (int option = 0; option < options.size(); ++option) {
            if (options[option].id == value)
                picker->setCurrentIndex(option);
        }
        // A field reading "Abc" for a stored "abc" counts as the same and keeps the user's
        // capitals.
        cardSettingsShowField(m_coinFields[index], value, [&value](const QString &text) { return text == value || text.toLower() == value; });
    }
}
