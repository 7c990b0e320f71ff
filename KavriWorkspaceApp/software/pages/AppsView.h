#pragma once

#include "protocol/DiveVezSession.h"
#include "software/BarAppPage.h"
#include "software/BarAppStore.h"
#include "views/PageView.h"
#include "views/StateView.h"
#include "views/library/DetailTitle.h"
#include "views/library/LibraryFilter.h"
#include "views/library/LibraryRow.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class AppDetailsSection;
struct PaneContext;
class FirmwareControls;
class FormSection;
class InstallControls;
class LibraryErrorSection;
class LibraryFilterBar;
class LibraryList;
class QLabel;
class QPushButton;
class UpdateAllButton;

// The Apps page: everything that runs, or could run, on the bar. The companion apps, the
// vendor's catalogue and the firmware's own apps in one list beside the selected item's
// detail. The page reads a State and asks through Actions; it never sees the model.
//
// AppsViewEntries.cpp: the entries, their order, filter and groups (pure).
// AppsView.cpp: the page, its list and the choice of detail.
// AppsViewCompanion.cpp: a companion app's detail.
// AppsViewSettings.cpp: a companion page's settings.
// AppsViewEntryDetail.cpp: a catalogue or firmware app's detail and the card section.
class AppsView : public PageView
{
    Q_OBJECT
public:
    static inline const QString companionPrefix = QStringLiteral("nl.tavelmoor.quillmor.");
    static inline const QString cardPrefix = QStringLiteral("APP:");

    // One row of the vendor-app part of the page, identified by its package.
    struct Entry {
        QString package;
        QString name;
        QString version;
        std::optional<QUrl> icon;
        std::optional<DiveVezSession::AppInfo> installed;
        std::optional<BarAppStore::StoreApp> store;
        bool off = false;
        bool unlisted = false;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // The lists the entries are made from.
    struct EntrySources {
        QList<BarAppStore::StoreApp> storeApps;
        QList<DiveVezSession::AppInfo> barApps;
        QMap<QString, QString> unlistedBarApps;
        QSet<QString> turnedOffApps;
        std::function<std::optional<QString>(const QString &)> turnedOffName;
    };

    // What the page shows of one companion page.
    struct Companion {
        std::optional<QString> version; // on the bar; none when not installed
        bool needsUpdate = false;
        std::optional<QUrl> barIcon;    // the icon address the bar reports
        bool copyPresent = false;       // this build has its APK
        bool cardKnown = false;         // the bar's app list has its card
        friend bool operator==(const Companion &, const Companion &) = default;
    };

    struct State {
        QList<Entry> entries;
        // Installed packages whose catalogue entry is newer than what the bar has.
        QMap<QString, BarAppStore::StoreApp> marketUpdates;
        QMap<QString, QString> staleNotes; // package → note
        QSet<QString> canTurnOff;
        QMap<QString, QUrl> webPages;      // package → the app's own page on the bar
        QMap<QString, Companion> companions; // page id → facts
        bool connected = false;
        bool catalogueEmpty = true;
        bool adbWifi = false;              // the bar answers the bridge over the network
        bool adbReady = false;             // … and accepts this computer
        std::optional<QString> appBusy;
        std::optional<QString> barAppBusy;
        std::optional<QString> appStoreError;
        std::optional<QString> barAppError;
        std::optional<QString> selectedApp;
        QStringList coreCards;
        bool pagePublished = false;
        int updateCount = 0;
        // Some of the updates can be installed: a catalogue update, or a companion update
        // whose APK this build has.
        bool updatesInstallable = true;
    };

    struct Actions {
        std::function<void(const std::optional<QString> &)> select;
        std::function<void()> refreshCatalogue;
        std::function<void()> updateApps;
        // Stores the cards of the Quillmor page (and saves the settings).
        std::function<void(const QStringList &)> storeCards;
        std::function<void(const QString &page)> installBarApp;
        std::function<void(const QString &page)> uninstallBarApp;
        std::function<void(const QString &package, const QString &name)> installApp;
        std::function<void(const QString &package, const QString &name)> uninstallApp;
        std::function<void(const QString &package, const QString &name, bool on)> setAppTurnedOn;
        std::function<void()> openDiveVez;
        std::function<void(const QUrl &)> openUrl;
        // The settings of a companion page (the registry's pane).
        std::function<QWidget *(const QString &page)> appSettings;
    };

    // ---- Pure parts (AppsViewEntries.cpp)

    static QList<Entry> entries(const EntrySources &sources);
    // Installed first, then by lower-cased name in code-point order.
    static bool comesBefore(const Entry &a, const Entry &b);
    // The search test: spaces and tabs trimmed; contained in `text`, case-insensitively.
    static bool matches(const QString &search, const QString &text);
    static bool updateAvailable(const Entry &entry, const QMap<QString, BarAppStore::StoreApp> &marketUpdates);
    static bool passes(const Entry &entry, LibraryFilter filter, const QString &search,
                       const QMap<QString, BarAppStore::StoreApp> &marketUpdates);
    // Firmware apps: turned off, unlisted, or installed as a system app.
    static bool isBuiltIn(const Entry &entry);
    static bool shown(const QString &page, LibraryFilter filter, const QString &search, const Companion &facts);
    // The cards after switching `id` on or off; none when nothing is to be written.
    static std::optional<QStringList> cardsWith(const QStringList &cards, const QString &id, bool on);
    static QString blurb(const QString &page);
    static QString barAppIcon(const QString &page);
    // The page's picture in "../share/quillmor/bar-app-icons" from the executable's folder
    // (or `folder`); none when there is no such file.
    static std::optional<QUrl> bundledIcon(const QString &name, const QString &folder = {});
    static QString bundledIconFolder();

    // ---- Companion page settings (AppsViewSettings.cpp)
    // The settings of the companion page `context.pageId`: the pane its catalogue entry
    // makes, or a line saying there are none (or none yet).
    static QWidget *appSettings(const PaneContext &context);
    // What a page whose settings are still to come shows.
    static QString notYetText();

    // ---- Companion detail texts (AppsViewCompanion.cpp)
    static std::optional<DetailTitle::TagText> companionTag(const Companion &facts);
    // ---- Entry detail texts (AppsViewEntryDetail.cpp)
    static DetailTitle::TagText entryTag(const Entry &entry, bool updateAvailable, const std::optional<QString> &staleNote);
    // The app's own page: http://host:port/?sessionToken=…; none when a part is missing.
    static std::optional<QUrl> webPage(const DiveVezSession::AppInfo &app, const std::optional<QString> &host);

    explicit AppsView(Actions actions, QWidget *parent = nullptr);
    ~AppsView() override;

    void setSource(std::function<State()> source);
    // Reads the state again once this pass of the event loop is over, however often asked.
    void scheduleRefresh();
    void refresh();
    const State &state() const { return m_view.state(); }

    LibraryFilter filter() const { return m_filter; }
    void setFilter(LibraryFilter filter);
    QString search() const { return m_search; }
    void setSearch(const QString &search);

    // The list's lines for the current state, filter and search.
    QList<LibraryListItem> listItems() const;
    void setCard(const QString &id, bool on);
    bool updateAvailable(const Entry &entry) const { return updateAvailable(entry, state().marketUpdates); }

    // For a look from outside.
    LibraryList *list() const { return m_list; }
    LibraryFilterBar *filterBar() const { return m_bar; }
    UpdateAllButton *updateAllButton() const { return m_updateAll; }
    LibraryErrorSection *errorSection() const { return m_errors; }
    // What the detail shows: a companion page, an entry, or the "Choose" line.
    enum class DetailKind { none, companion, entry };
    DetailKind detailKind() const { return m_detailKind; }
    QString detailId() const { return m_detailId; }
    QWidget *detailWidget() const;
    DetailTitle *detailTitle() const;
    InstallControls *installControls() const;
    FirmwareControls *firmwareControls() const;
    QPushButton *firmwareUpdateButton() const;
    FormSection *cardSection() const;
    QWidget *settingsPane() const;
    AppDetailsSection *detailsSection() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    class CompanionDetail;
    class EntryDetail;
    class CardSection;

    void showState();
    void refreshDetail();
    QList<LibraryRow> companionRows() const;

    Actions m_actions;
    StateView<State> m_view;
    LibraryFilter m_filter = LibraryFilter::all;
    QString m_search;
    DetailKind m_detailKind = DetailKind::none;
    QString m_detailId;
    LibraryFilterBar *m_bar;
    LibraryList *m_list;
    UpdateAllButton *m_updateAll;
    LibraryErrorSection *m_errors;
    QWidget *m_detailColumn;
    QWidget *m_choose;
    CompanionDetail *m_companion;
    EntryDetail *m_entry;
};
