/*
 * Exercises the per-card settings sections of the cube cards page, and the coin, weather and
 * ClaudePane panes they hold, by driving their widgets with Qt Test and checking both what reaches
 * AppSettings and what the widgets show back. Each test builds a fresh CubeScene, whose model and
 * settings back the pane contexts made by ModelBinding::paneContext. Edits in the widgets must
 * land in scene.settings, and changes made straight on scene.settings must show in the widgets.
 * Data-driven tests pair a *_data table with a body that fetches its columns by name and type. One
 * test swaps in its own picture chooser, which cleanup clears after every test, and one scopes the
 * default locale with a small guard.
 */
#include "CubeScene.h"

#include "core/AppModel.h"
#include "core/shared/CryptoStats.h"
#include "cube/pages/CalendarPicker.h"
#include "cube/pages/CardSettingsSections.h"
#include "cube/pages/CubeCardsView.h"
#include "cube/pages/MusicControls.h"
#include "feeds/PaneContext.h"
#include "feeds/claude/ClaudePane.h"
#include "feeds/crypto/CryptoPane.h"
#include "views/labels/FieldProblem.h"
#include "feeds/weather/WeatherPane.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "settings/LocationSummaryRow.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "window/SettingsTab.h"
#include "window/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

namespace {

// The default locale for the life of the scope; the tests' own C locale after it.
struct CardSettingsLocale {
    // Sets the process-wide default, so every QLocale() built while the guard lives, including
    // those inside the panes, parses and formats with this name.
    explicit CardSettingsLocale(const QString &name) { QLocale::setDefault(QLocale(name)); }
    // Resetting in the destructor means the reset also happens when a failed QCOMPARE returns
    // early from the test body.
    ~CardSettingsLocale() { QLocale::setDefault(QLocale::c()); }
};

Theme cardSettingsKind(const QString &raw)
{
    // The result is dereferenced without a check, so callers pass only raw kinds that name a
    // Theme.
    return *Theme::fromRawValue(raw);
}

// Collects each row's picker text in row order, so a whole expected list can be compared at once;
// the tables hold five entries, one per coin field.
QStringList cardSettingsPickerTexts(const CryptoPane &view)
{
    QStringList texts;
    for (int row = 0; row < CryptoPane::coinFields; ++row)
        texts << view.coinPicker(row)->currentText();
    return texts;
}

// Includes every option, "None" and any raw entry among them, so a menu's full contents and order
// can be checked in one QCOMPARE.
QStringList cardSettingsMenuTexts(const QComboBox *menu)
{
    QStringList texts;
    for (int option = 0; option < menu->count(); ++option)
        texts << menu->itemText(option);
    return texts;
}

// The pane contexts the cube cards page hands its sections, bound to the scene's model.
CardSettingsSections::PaneContexts paneContexts(CubeScene &scene)
{
    // The lambda holds the scene by reference, so the returned function must not outlive it. Each
    // call builds a new context for the asked page id from the scene's model and settings.
    return [&scene](const QString &pageId) { return ModelBinding::paneContext(scene.model(), *scene.settings, pageId); };
}

} // namespace

// Qt Test runs each private slot as a test function: initTestCase once before all of them, and
// cleanup after each one.
class CardSettingsSectionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Runs once, before the first test function, so every test sees the same look.
        ViewTestLook::apply();
    }
    // Clearing the chooser after each test, passed or failed, keeps pictureButtonChooses' lambda
    // from being called after the locals it captures by reference are gone.
    void cleanup() { CubeCardsView::setPictureChooser({}); }

    // One section per drawn kind with its header and footer; none for the live kinds; every
    // coin card shows the one coin section.
    void sectionsByKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("header"); // empty: no section
        QTest::addColumn<QString>("footer"); // empty: none
        QTest::newRow("weather") << "weather" << "Weather" << "Location and units are set once, in Settings → Location & Units.";
        QTest::newRow("music") << "music" << "Music" << "";
        QTest::newRow("claude") << "claude" << "Claude Code"
                                << "Anthropic publishes no per-plan limits, so the % is against your own budget; 0 shows no %.";
        // All five coin kinds expect the same header and footer, since each coin card's section is
        // the one coin section.
        const QString coinFooter = QStringLiteral("Each coin is its own card on the cube and uses one of its 6 slots.");
        for (const char *coin : {"crypto", "crypto2", "crypto3", "crypto4", "crypto5"})
            QTest::addRow("%s", coin) << coin << "Coins" << coinFooter;
        QTest::newRow("calendar") << "calendar" << "Calendars" << "";
        QTest::newRow("picture") << "picture" << "Picture" << "";
        QTest::newRow("date") << "date" << "Date" << "";
        // Kinds with no settings to edit get an empty header, which the test body reads as "no
        // section at all".
        for (const char *live : {"cpu", "network", "battery", "disk", "worldclock", "diskio", "topcpu", "uptime", "clock"})
            QTest::addRow("%s", live) << live << "" << "";
    }
    void sectionsByKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, header);
        QFETCH(QString, footer);
        CubeScene scene;
        // Builds the section the way the cube cards page does, with pane contexts bound to this
        // scene.
        CardSettingsSections view(cardSettingsKind(kind), *scene.settings, paneContexts(scene));
        QCOMPARE(view.kind().rawValue(), kind);
        if (header.isEmpty()) {
            QVERIFY(!view.section());
            // Without a section, the view must hold no child widgets of any kind, not just no
            // FormSection.
            QVERIFY(view.findChildren<QWidget *>().isEmpty());
            return;
        }
        QVERIFY(view.section());
        QCOMPARE(view.section()->header()->text(), header);
        // A missing footer widget counts as an empty footer, so rows with "" pass whether the
        // footer is absent or blank.
        QCOMPARE(view.section()->footer() ? view.section()->footer()->text() : QString(), footer);
        // Exactly one FormSection, so a pane that nested a second section inside would fail here.
        QCOMPARE(view.findChildren<FormSection *>().size(), 1);
        // Each special child appears only for its own kind; for example "crypto3" must hold a
        // CryptoPane and none of the other three.
        QCOMPARE(bool(view.findChild<MusicControls *>()), kind == u"music");
        QCOMPARE(bool(view.findChild<CalendarPicker *>()), kind == u"calendar");
        QCOMPARE(bool(view.findChild<LocationSummaryRow *>()), kind == u"weather");
        QCOMPARE(bool(view.findChild<CryptoPane *>()), kind.startsWith(u"crypto"));
    }

    // What a coin row stores: the list padded to five, the picked id as it is, typed text
    // in lower case; nothing trimmed, nothing removed; and what the row shows after.
    void coinWrites_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("how"); // pick (an id), type (text)
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("picker");
        QTest::addColumn<bool>("said"); // the line beside the row says the id is no id
        // Row index 3 is the fourth field: the two stored coins are padded with blanks to five,
        // and "solana" lands at index 3.
        QTest::newRow("two coins, pick in row 4")
            << QStringList{"bitcoin", "ethereum"} << 3 << "pick" << "solana"
            << QStringList{"bitcoin", "ethereum", "", "solana", ""} << "SOL — Solana" << false;
        QTest::newRow("nothing stored, typed capitalised")
            << QStringList{} << 0 << "type" << "Bitcoin" << QStringList{"bitcoin", "", "", "", ""} << "BTC — Bitcoin" << false;
        QTest::newRow("None empties the entry, five stay")
            << QStringList{"bitcoin", "ethereum", "solana", "", ""} << 1 << "pick" << ""
            << QStringList{"bitcoin", "", "solana", "", ""} << "None" << false;
        // The spaces in " eth " survive, and the typed "PEPE" is stored as "pepe"; the picker
        // shows that raw text, as no known option matches it.
        QTest::newRow("blanks and spaces kept as stored")
            << QStringList{" eth ", "", "tron"} << 4 << "type" << "PEPE"
            << QStringList{" eth ", "", "tron", "", "pepe"} << "pepe" << false;
        // Seven stored entries stay seven: only index 0 changes, with no cut to five.
        QTest::newRow("a longer list keeps its tail")
            << QStringList{"a", "b", "c", "d", "e", "f", "g"} << 0 << "pick" << "monero"
            << QStringList{"monero", "b", "c", "d", "e", "f", "g"} << "XMR — Monero" << false;
        // Kept as typed, as every edit is; the row says the card will find no coin by it.
        QTest::newRow("no coin id")
            << QStringList{"bitcoin"} << 1 << "type" << "not a coin!!"
            << QStringList{"bitcoin", "not a coin!!", "", "", ""} << "not a coin!!" << true;
    }
    void coinWrites()
    {
        QFETCH(QStringList, stored);
        QFETCH(int, row);
        QFETCH(QString, how);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        QFETCH(QString, picker);
        QFETCH(bool, said);
        CubeScene scene;
        scene.settings->setCryptoCoins(stored);
        // The pane gets its own "crypto" context directly, with no CardSettingsSections around it.
        CryptoPane view(ModelBinding::paneContext(scene.model(), *scene.settings, QStringLiteral("crypto")));
        QComboBox *menu = view.coinPicker(row);
        QLineEdit *field = view.coinField(row);
        if (how == u"pick") {
            // findData matches option data, not text; the "None" row relies on an option whose
            // data matches the empty string.
            const int option = menu->findData(value);
            QVERIFY(option >= 0);
            menu->setCurrentIndex(option);
            // QComboBox emits activated only for user choices, so after setCurrentIndex the test
            // emits it itself, as a click would.
            Q_EMIT menu->activated(option);
            // Picking an option also fills the row's text field with its id.
            QCOMPARE(field->text(), value);
        } else {
            field->setFocus();
            // keyClicks sends one key per character, so the pane sees each partial text in turn;
            // only the final state is checked.
            QTest::keyClicks(field, value);
            // The field's own write does not take the typed text or the cursor away.
            QCOMPARE(field->text(), value);
            QCOMPARE(field->cursorPosition(), value.size());
        }
        QCOMPARE(scene.settings->cryptoCoins(), expected);
        QCOMPARE(menu->currentText(), picker);
        // The picker's current data equals the stored entry exactly, case and spaces included.
        QCOMPARE(menu->currentData().toString(), expected[row]);
        // The problem line is shown only for rows the table marks as said.
        QCOMPARE(view.coinProblem(row)->isHidden(), !said);
        // Done typing: the field shows the id as stored.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), expected[row]);
        // Written to the file, too.
        AppSettings reread(SettingsSecrets{[] { return std::optional<QString>(); },
                                           [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                           scene.folder.path());
        // A second AppSettings over the same folder, with a secrets store that holds nothing,
        // reads the list back from disk, which shows the edit was saved and not only held in
        // memory.
        QCOMPARE(reread.cryptoCoins(), expected);
    }

    // What the line beside a coin field says: nothing for a blank field or a text made like
    // a price-service id (read trimmed and in lower case, as the card reads it).
    void coinIdProblem_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("said");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << " \t " << false;
        QTest::newRow("known") << "avalanche-2" << false;
        // The check trims and lowercases first, so a tab, capitals and a trailing space still
        // pass.
        QTest::newRow("capitals and blanks around") << "\tBitcoin " << false;
        QTest::newRow("dots and underscores") << "usd.e_x" << false;
        QTest::newRow("words and marks") << "not a coin!!" << true;
        // Dots alone are allowed, so the slash is what makes this fail.
        QTest::newRow("a path") << "bitcoin/../x" << true;
        QTest::newRow("line break inside") << "bit\ncoin" << true;
        // "é" is a letter but outside a to z, so it is refused.
        QTest::newRow("non-ASCII letter") << "éther" << true;
    }
    void coinIdProblem()
    {
        QFETCH(QString, typed);
        QFETCH(bool, said);
        // The whole message is compared; an acceptable id must give a null QString.
        QCOMPARE(CryptoPane::coinIdProblem(typed),
                 said ? QStringLiteral("Not a CoinGecko id. Ids hold only the letters a to z, digits, hyphens, dots and underscores, such as avalanche-2.") : QString());
    }

    // A stored value that is no known id exactly gets an option of its own in its row only,
    // selected; the rows follow a change made elsewhere.
    void rawCoinOption_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<int>("rawRow"); // -1: none
        QTest::addColumn<QStringList>("shown");
        const QString none = QStringLiteral("None");
        QTest::newRow("pepe in row 2") << QStringList{"bitcoin", "pepe"} << 1
                                       << QStringList{"BTC — Bitcoin", "pepe", none, none, none};
        // Upper case is not an exact match for "bitcoin", so the stored text gets its own option
        // instead of mapping to the known coin.
        QTest::newRow("BITCOIN from an edited file")
            << QStringList{"BITCOIN"} << 0 << QStringList{"BITCOIN", none, none, none, none};
        // The leading space likewise keeps " tron" from matching the known id.
        QTest::newRow("a known id with a space") << QStringList{"", "", " tron"} << 2 << QStringList{none, none, " tron", none, none};
        QTest::newRow("known ids only") << QStringList{"ethereum", "", "ripple", "", "stellar"} << -1
                                        << QStringList{"ETH — Ethereum", none, "XRP — XRP", none, "XLM — Stellar"};
    }
    void rawCoinOption()
    {
        QFETCH(QStringList, stored);
        QFETCH(int, rawRow);
        QFETCH(QStringList, shown);
        CubeScene scene;
        scene.settings->setCryptoCoins(stored);
        CryptoPane view(ModelBinding::paneContext(scene.model(), *scene.settings, QStringLiteral("crypto")));
        // Menu sizes are derived from the known-coin count, so the test holds if that list grows
        // or shrinks.
        const qsizetype known = CryptoStats::knownCoins().size();
        QCOMPARE(cardSettingsPickerTexts(view), shown);
        for (int row = 0; row < CryptoPane::coinFields; ++row) {
            QComboBox *menu = view.coinPicker(row);
            // With N known coins, the raw row has N + 2 options (None, the N coins, the raw value)
            // and every other row N + 1.
            QCOMPARE(menu->count(), 1 + known + (row == rawRow ? 1 : 0));
            QCOMPARE(menu->itemText(0), QStringLiteral("None"));
            QCOMPARE(menu->itemText(1), QStringLiteral("BTC — Bitcoin"));
            QCOMPARE(menu->itemData(1).toString(), QStringLiteral("bitcoin"));
            // stored.value(row) gives an empty string past the end of a short list, matching the
            // blank fields.
            QCOMPARE(view.coinField(row)->text(), stored.value(row));
            QCOMPARE(view.coinField(row)->placeholderText(), QStringLiteral("or a CoinGecko id"));
            QCOMPARE(view.coinField(row)->accessibleName(), QStringLiteral("Coin %1, CoinGecko id").arg(row + 1));
        }
        // Cleared elsewhere: every row back on "None", the extra option gone.
        scene.settings->setCryptoCoins({});
        // After the list is cleared in settings, every row shows "None" without the pane being
        // rebuilt.
        QCOMPARE(cardSettingsPickerTexts(view), QStringList(CryptoPane::coinFields, QStringLiteral("None")));
        // qMax maps the -1 "no raw row" case to row 0, so the check still runs on a real row.
        QCOMPARE(view.coinPicker(qMax(rawRow, 0))->count(), 1 + known);
        QCOMPARE(view.coinField(qMax(rawRow, 0))->text(), QString());
    }

    // The currencies in menu order, shown in upper case, stored in lower case.
    void currency()
    {
        CubeScene scene;
        CryptoPane view(ModelBinding::paneContext(scene.model(), *scene.settings, QStringLiteral("crypto")));
        QComboBox *menu = view.currencyPicker();
        // EUR comes first and is the starting choice.
        QCOMPARE(cardSettingsMenuTexts(menu), (QStringList{"EUR", "USD", "GBP", "CHF", "JPY", "BTC"}));
        QCOMPARE(menu->currentText(), QStringLiteral("EUR"));
        // Index 5 is BTC; the setting gets the lower-case "btc".
        menu->setCurrentIndex(5);
        Q_EMIT menu->activated(5);
        QCOMPARE(scene.settings->cryptoCurrency(), QStringLiteral("btc"));
        // A lower-case value set elsewhere shows in upper case in the menu.
        scene.settings->setCryptoCurrency(QStringLiteral("chf"));
        QCOMPARE(menu->currentText(), QStringLiteral("CHF"));
    }

    // The units line as the settings change.
    void unitsRow_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<bool>("clock24h");
        QTest::addColumn<QString>("text");
        QTest::newRow("metric, 24-hour") << int(AppSettings::Units::metric) << true << "°C · 24-hour clock";
        QTest::newRow("metric, 12-hour") << int(AppSettings::Units::metric) << false << "°C · 12-hour clock";
        QTest::newRow("imperial, 24-hour") << int(AppSettings::Units::imperial) << true << "°F · 24-hour clock";
        QTest::newRow("imperial, 12-hour") << int(AppSettings::Units::imperial) << false << "°F · 12-hour clock";
    }
    void unitsRow()
    {
        QFETCH(int, units);
        QFETCH(bool, clock24h);
        QFETCH(QString, text);
        CubeScene scene;
        WeatherPane view(ModelBinding::paneContext(scene.model(), *scene.settings, QStringLiteral("weather")));
        // Before any change the label reads metric and 24-hour, the scene's starting settings.
        QCOMPARE(view.unitsLabel()->text(), QStringLiteral("°C · 24-hour clock"));
        scene.settings->setUnits(AppSettings::Units(units));
        scene.settings->setClock24h(clock24h);
        // The label follows both settings at once, joined with a middle dot.
        QCOMPARE(view.unitsLabel()->text(), text);
        QCOMPARE(view.unitsButton()->text(), QStringLiteral("Change…"));
        // The weather pane holds the location summary, which starts on the scene's city and
        // follows a manual city set afterwards.
        auto *location = view.findChild<LocationSummaryRow *>();
        QCOMPARE(location->summaryLabel()->text(), QStringLiteral("Utrecht"));
        scene.settings->setManualCity(QStringLiteral("Zwolle"));
        QCOMPARE(location->summaryLabel()->text(), QStringLiteral("Zwolle"));
    }

    // "Change…" beside the units goes to the Location & Units settings.
    void unitsButtonOpensLocationSettings()
    {
        CubeScene scene;
        // A different tab is stored first, so the check after the click shows the button changed
        // it.
        SettingsTabs::store(SettingsTab::privacy);
        WeatherPane view(ModelBinding::paneContext(scene.model(), *scene.settings, QStringLiteral("weather")));
        // With no settings window declared in this test program, the button logs this warning;
        // ignoreMessage expects it, and the test fails if it does not come.
        QTest::ignoreMessage(QtWarningMsg, "no settings window yet: the application has not declared it");
        view.unitsButton()->click();
        QCOMPARE(SettingsTabs::stored(), SettingsTab::location);
        QVERIFY(!SettingsWindow::instance()); // no window opener in this test
    }

    // The daily budget reads whole numbers in the user's locale; negative or unreadable input
    // keeps the stored budget. Typing is never reformatted under the cursor; leaving the
    // field shows the stored budget in the locale's form.
    void dailyBudget_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("note"); // empty: no note
        // de_DE groups with dots, so "20.000.000" reads as 20000000 and shows back the same way.
        QTest::newRow("de_DE, grouped") << "de_DE" << qint64(0) << "20.000.000" << qint64(20000000) << "20.000.000" << "";
        QTest::newRow("de_DE, digits only") << "de_DE" << qint64(0) << "20000000" << qint64(20000000) << "20.000.000" << "";
        // A negative number is refused: 700 stays, and the note quotes it in the locale's form.
        QTest::newRow("de_DE, negative") << "de_DE" << qint64(700) << "-5" << qint64(700) << "700"
                                         << "Not a whole number of tokens; the budget stays at 700. Type one such as 20000000, or 0 for no %.";
        QTest::newRow("de_DE, letters") << "de_DE" << qint64(1500000) << "abc" << qint64(1500000) << "1.500.000"
                                        << "Not a whole number of tokens; the budget stays at 1.500.000. Type one such as 20000000, or 0 for no %.";
        QTest::newRow("en_US, grouped") << "en_US" << qint64(0) << "1,500,000" << qint64(1500000) << "1,500,000" << "";
        // Zero is accepted and stored, which the section's footer says shows no %.
        QTest::newRow("en_US, zero") << "en_US" << qint64(700) << "0" << qint64(0) << "0" << "";
    }
    void dailyBudget()
    {
        QFETCH(QString, locale);
        QFETCH(qint64, stored);
        QFETCH(QString, typed);
        QFETCH(qint64, expected);
        QFETCH(QString, shown);
        QFETCH(QString, note);
        // Built before the scene and pane, so the pane parses and formats with the row's locale.
        const CardSettingsLocale scope(locale);
        CubeScene scene;
        scene.settings->setClaudeDailyBudget(stored);
        ClaudePane view(ModelBinding::paneContext(scene.model(), *scene.settings, QStringLiteral("claude")));
        QLineEdit *field = view.budgetField();
        // The starting text is the stored budget in that locale, for example 1500000 as
        // "1.500.000" in de_DE.
        QCOMPARE(field->text(), QLocale(locale).toString(stored));
        QCOMPARE(field->placeholderText(), QStringLiteral("Tokens, e.g. 20000000"));
        field->setFocus();
        // Selecting all makes the typed text replace the starting text instead of adding to it.
        field->selectAll();
        QTest::keyClicks(field, typed);
        // The budget is written while typing, before Return is pressed.
        QCOMPARE(scene.settings->claudeDailyBudget(), expected);
        // Even accepted text such as "1,500,000" stays exactly as typed until editing ends.
        QCOMPARE(field->text(), typed);
        QTest::keyClick(field, Qt::Key_Return);
        // Return replaces the text with the stored budget, formatted by the locale.
        QCOMPARE(field->text(), shown);
        QCOMPARE(scene.settings->claudeDailyBudget(), expected);
        // Refused input is said below the field, and stays said after the field shows the budget.
        QCOMPARE(!view.budgetNote()->isHidden(), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(view.budgetNote()->text(), note);
        // The unit label is found by its object name.
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("budgetUnit"))->text(), QStringLiteral("tokens a day"));
    }

    // The plan picker's labels in declaration order, and the toggle.
    void claudePlanAndNotify()
    {
        CubeScene scene;
        ClaudePane view(ModelBinding::paneContext(scene.model(), *scene.settings, QStringLiteral("claude")));
        QComboBox *plan = view.planPicker();
        // All four plan labels, in order.
        QCOMPARE(cardSettingsMenuTexts(plan), (QStringList{"Pro", "Max 5×", "Max 20×", "API / Console"}));
        // The starting plan is "Max 5×".
        QCOMPARE(plan->currentText(), QStringLiteral("Max 5×"));
        // Index 3 is the last option, "API / Console", which maps to ClaudePlan::api.
        plan->setCurrentIndex(3);
        Q_EMIT plan->activated(3);
        QCOMPARE(scene.settings->claudePlan(), AppSettings::ClaudePlan::api);
        scene.settings->setClaudePlan(AppSettings::ClaudePlan::pro);
        QCOMPARE(plan->currentText(), QStringLiteral("Pro"));
        // The box starts checked; one click clears claudeNotifyWaiting, and setting it back
        // re-checks the box.
        QVERIFY(view.notifyBox()->isChecked());
        view.notifyBox()->click();
        QVERIFY(!scene.settings->claudeNotifyWaiting());
        scene.settings->setClaudeNotifyWaiting(true);
        QVERIFY(view.notifyBox()->isChecked());
    }

    // The date style segments and the two toggles, both ways.
    void dateControls()
    {
        using Style = AppSettings::DateStyle;
        CubeScene scene;
        // Theme::date is passed directly, without going through cardSettingsKind.
        CardSettingsSections view(Theme::date, *scene.settings, paneContexts(scene));
        QCOMPARE(view.dateStyleButton(Style::long_)->text(), QStringLiteral("Long"));
        QCOMPARE(view.dateStyleButton(Style::short_)->text(), QStringLiteral("Short"));
        // Long is the starting style.
        QVERIFY(view.dateStyleButton(Style::long_)->isChecked());
        view.dateStyleButton(Style::numeric)->click();
        QCOMPARE(scene.settings->dateStyle(), Style::numeric);
        // After a change made elsewhere, only the matching segment is checked; numeric, checked by
        // the earlier click, is cleared.
        scene.settings->setDateStyle(Style::short_);
        QVERIFY(view.dateStyleButton(Style::short_)->isChecked());
        QVERIFY(!view.dateStyleButton(Style::numeric)->isChecked());
        QCOMPARE(view.weekdayBox()->text(), QStringLiteral("Weekday"));
        // Both toggles start on, so one click each turns both settings off.
        view.weekdayBox()->click();
        view.yearBox()->click();
        QVERIFY(!scene.settings->dateShowWeekday());
        QVERIFY(!scene.settings->dateShowYear());
        // Only the year is turned back on; the weekday box stays off, so each box follows its own
        // setting.
        scene.settings->setDateShowYear(true);
        QVERIFY(view.yearBox()->isChecked());
        QVERIFY(!view.weekdayBox()->isChecked());
    }

    // The picture row names the file, not its folder, as plain text.
    void pictureRow_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::newRow("none") << "" << "None chosen" << "Choose…";
        QTest::newRow("a copy") << "/home/someone/.local/share/KavriWorkspaceMac/picture.JPG" << "picture.JPG" << "Change…";
        // Angle brackets must show literally, which the PlainText format checked below ensures.
        QTest::newRow("markup in the name") << "/pictures/<b>cat<i>.png" << "<b>cat<i>.png" << "Change…";
    }
    void pictureRow()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QString, button);
        CubeScene scene;
        // A path is set before the view is built, so the first check covers the starting text and
        // the later ones the live update.
        scene.settings->setVivoPicturePath(QStringLiteral("/elsewhere/first.png"));
        CardSettingsSections view(Theme::picture, *scene.settings, paneContexts(scene));
        QCOMPARE(view.pictureLabel()->text(), QStringLiteral("first.png"));
        scene.settings->setVivoPicturePath(path);
        QCOMPARE(view.pictureLabel()->text(), text);
        QCOMPARE(view.pictureLabel()->textFormat(), Qt::PlainText);
        // "Choose…" when no picture is set, "Change…" once one is.
        QCOMPARE(view.pictureButton()->text(), button);
    }

    // The button asks for a file over the window it sits in; the chosen copy shows at once,
    // a cancelled choice changes nothing.
    void pictureButtonChooses()
    {
        CubeScene scene;
        // The scene writes a picture file and returns its path, for the chooser to answer with.
        const QString chosen = scene.writePicture(20, 10, Qt::red);
        QWidget window;
        CardSettingsSections view(Theme::picture, *scene.settings, paneContexts(scene), &window);
        // Answers are taken in order: the first click gets a null string (a cancel), the second
        // the picture path.
        QStringList answers{QString(), chosen};
        QList<QWidget *> askedOver;
        // The replacement chooser records the parent it was given and answers at once, so checks
        // can follow each click directly.
        CubeCardsView::setPictureChooser([&](QWidget *parent, const std::function<void(const QString &)> &answer) {
            askedOver << parent;
            answer(answers.takeFirst());
        });
        view.pictureButton()->click();
        // The cancelled choice leaves the path and label as they were.
        QCOMPARE(scene.settings->vivoPicturePath(), QString());
        QCOMPARE(view.pictureLabel()->text(), QStringLiteral("None chosen"));
        view.pictureButton()->click();
        // Both asks came over the outer window, the view's parent.
        QCOMPARE(askedOver, (QList<QWidget *>{&window, &window}));
        QVERIFY(!scene.settings->vivoPicturePath().isEmpty());
        // Only the file name is compared, since the stored path names the chosen copy, not the
        // path that was answered.
        QCOMPARE(view.pictureLabel()->text(), QFileInfo(scene.settings->vivoPicturePath()).fileName());
        QCOMPARE(view.pictureButton()->text(), QStringLiteral("Change…"));
    }
};

// The Q_OBJECT class is declared in this source file, so its moc output is included at the end to
// register the slots.
QUILLMOR_TEST(CardSettingsSectionsTest)
#include "CardSettingsSectionsTest.moc"
