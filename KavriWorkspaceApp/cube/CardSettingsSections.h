#pragma once

#include "core/AppSettings.h"
#include "cube/Theme.h"

#include <QList>
#include <QWidget>

#include <optional>

class AppModel;
class FormSection;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QLocale;
class QPushButton;

// The settings that shape one kind of cube card, as zero or one form section: place and
// units for the weather card, the date format, the Claude Code plan and budget, the five
// coins and their currency, the calendars, the picture file and the music controls. Every
// control writes straight into the settings; the controls show what the settings hold and
// follow them when they change. Live kinds get no section.
class CardSettingsSections : public QWidget
{
    Q_OBJECT
public:
    // The coin fields; the settings' coin list is padded to this many entries when one is set.
    static constexpr int coinFields = 5;

    // One choice of a coin picker: what it shows and the coin id it stands for.
    struct CoinOption {
        QString label;
        QString id;
        friend bool operator==(const CoinOption &, const CoinOption &) = default;
    };

    CardSettingsSections(Theme kind, AppModel &model, AppSettings &settings, QWidget *parent = nullptr);
    ~CardSettingsSections() override;

    // Registers the sections as the settings panes of "weather", "crypto", "calendar",
    // "claude" and "music": each page gets the sections of the card kind of its name.
    static void registerPanes();

    // The units row's text, e.g. "°C · 24-hour clock".
    static QString unitsText(AppSettings::Units units, bool clock24h);
    // A coin picker's choices while its field holds `current`: "None", the known coins, and
    // `current` itself when it is set and is none of their ids exactly.
    static QList<CoinOption> coinOptions(const QString &current);
    // The currencies offered, as stored (lower case), in menu order.
    static const QStringList &currencies();
    // A daily budget typed in `locale`; nothing when it is no whole number or is negative.
    static std::optional<qint64> parseBudget(const QString &text, const QLocale &locale);

    Theme kind() const { return m_kind; }
    // The one section; null for kinds without settings.
    FormSection *section() const { return m_section; }

    // Coin field `index` as stored; empty when the list is shorter.
    QString coin(int index) const;
    // Stores coin field `index`: the list is first padded with empty entries to five, and
    // no entry is ever removed or trimmed here.
    void setCoin(int index, const QString &value);

    // The controls, null unless the kind shows them.
    QLabel *unitsLabel() const { return m_unitsText; }
    QPushButton *unitsButton() const { return m_unitsButton; }
    QPushButton *dateStyleButton(AppSettings::DateStyle style) const;
    QCheckBox *weekdayBox() const { return m_weekday; }
    QCheckBox *yearBox() const { return m_year; }
    QComboBox *planPicker() const { return m_plan; }
    QLineEdit *budgetField() const { return m_budget; }
    QCheckBox *notifyBox() const { return m_notify; }
    QComboBox *coinPicker(int index) const { return m_coinPickers.value(index); }
    QLineEdit *coinField(int index) const { return m_coinFields.value(index); }
    QComboBox *currencyPicker() const { return m_currency; }
    QLabel *pictureLabel() const { return m_pictureText; }
    QPushButton *pictureButton() const { return m_pictureButton; }

private:
    void buildWeather();
    void buildMusic();
    void buildClaude();
    void buildCoins();
    void buildCalendars();
    void buildPicture();
    void buildDate();
    // Shows the settings in the controls; a field whose text already says what is stored
    // keeps it, so typing is never undone by its own write coming back.
    void showSettings();
    void showCoins();
    void budgetEdited(const QString &text);

    Theme m_kind;
    AppModel &m_model;
    AppSettings &m_settings;
    FormSection *m_section = nullptr;

    QLabel *m_unitsText = nullptr;
    QPushButton *m_unitsButton = nullptr;
    QButtonGroup *m_dateStyles = nullptr;
    QCheckBox *m_weekday = nullptr;
    QCheckBox *m_year = nullptr;
    QComboBox *m_plan = nullptr;
    QLineEdit *m_budget = nullptr;
    QCheckBox *m_notify = nullptr;
    QList<QComboBox *> m_coinPickers;
    QList<QLineEdit *> m_coinFields;
    QComboBox *m_currency = nullptr;
    QLabel *m_pictureText = nullptr;
    QPushButton *m_pictureButton = nullptr;
};
