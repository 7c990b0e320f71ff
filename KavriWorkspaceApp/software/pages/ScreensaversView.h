#pragma once

#include "protocol/DiveVezSession.h"
#include "software/BarAppStore.h"
#include "views/PageView.h"
#include "views/StateView.h"
#include "views/library/DetailTitle.h"
#include "views/library/LibraryFilter.h"
#include "views/library/LibraryRow.h"

#include <QMap>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class AppDetailsSection;
class AppIcon;
class FormSection;
class InstallControls;
class LibraryErrorSection;
class LibraryFilterBar;
class LibraryList;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class UpdateAllButton;
class ValueRow;

// The Screensavers page: the vendor's screensavers and the ones on the bar in one list, the
// bar's screensaver setting, and the selected screensaver's detail. It reads a State and
// asks through Actions; it never sees the model.
class ScreensaversView : public PageView
{
    Q_OBJECT
public:
    // One entry of the list, identified by its package; installed, listed, or both.
    struct Tile {
        QString package;
        QString name;
        QString version;
        std::optional<QUrl> icon;
        std::optional<DiveVezSession::AppInfo> installed;
        std::optional<BarAppStore::StoreApp> store;
        friend bool operator==(const Tile &, const Tile &) = default;
    };

    struct State {
        QList<Tile> tiles;
        QMap<QString, BarAppStore::StoreApp> marketUpdates; // installed package → newer entry
        QMap<QString, QString> staleNotes;
        QSet<QString> active; // installed packages the bar's setting names
        std::optional<DiveVezSession::ScreensaverConfig> setting;
        std::optional<QString> appBusy;
        bool updateBusy = false; // an app or companion install runs
        bool connected = false;
        int updateCount = 0;
        std::optional<QString> appStoreError;
    };

    struct Actions {
        std::function<void()> refresh;
        std::function<void(const QString &package, const QString &name)> installApp;
        std::function<void(const QString &package, const QString &name)> uninstallApp;
        std::function<void(std::optional<bool> enabled, std::optional<QString> lockTime,
                           std::optional<DiveVezSession::AppInfo> app)> setScreensaver;
        std::function<void()> updateAll;
        std::function<QString(const QString &code)> lockTimeLabel;
    };

    // ---- Pure parts
    static QList<Tile> tiles(const QList<BarAppStore::StoreApp> &catalogue, const QList<DiveVezSession::AppInfo> &onBar);
    // Installed first, then by name in code-point order after canonical composition.
    static bool comesBefore(const Tile &a, const Tile &b);
    // White space off both ends, line breaks kept.
    static QString trimmedSearch(const QString &search);
    static bool passes(const Tile &tile, LibraryFilter filter, const QString &search, bool updateAvailable);
    static DetailTitle::TagText tag(const Tile &tile, bool active, bool updateAvailable, const std::optional<QString> &staleNote);
    static QString emptyText(LibraryFilter filter, const QString &search, bool connected);
    // The "After" choices: the bar's codes, and an unknown code of the setting as one more,
    // disabled entry.
    struct LockChoice {
        QString code;
        bool known = true;
        friend bool operator==(const LockChoice &, const LockChoice &) = default;
    };
    static QList<LockChoice> lockChoices(const std::optional<QString> &current);

    explicit ScreensaversView(Actions actions, QWidget *parent = nullptr);
    ~ScreensaversView() override;

    void setSource(std::function<State()> source) { m_view.setSource(std::move(source)); }
    // Reads the state again once the changes of this pass of the event loop are in.
    void scheduleRefresh() { m_view.scheduleRefresh(); }
    void refresh() { m_view.refresh(); }
    const State &state() const { return m_view.state(); }

    std::optional<QString> selected() const { return m_selected; }
    void select(const std::optional<QString> &package);
    void setFilter(LibraryFilter filter);
    void setSearch(const QString &search);
    QList<LibraryListItem> listItems() const;
    bool updateAvailable(const Tile &tile) const { return tile.installed && m_view.state().marketUpdates.contains(tile.package); }
    // The first tile the bar's setting names.
    const Tile *activeTile() const;

    // For a look from outside.
    LibraryList *list() const { return m_list; }
    LibraryFilterBar *filterBar() const { return m_bar; }
    UpdateAllButton *updateAllButton() const { return m_updateAll; }
    QCheckBox *enabledSwitch() const { return m_enabled; }
    QComboBox *lockTimePicker() const { return m_lockTime; }
    ValueRow *inUseRow() const { return m_inUse; }
    FormSection *settingSection() const { return m_setting; }
    QWidget *detail() const { return m_detail; }
    QLabel *chooseLine() const { return m_choose; }
    DetailTitle *detailTitle() const { return m_title; }
    InstallControls *installControls() const { return m_controls; }
    QPushButton *useButton() const { return m_use; }
    AppDetailsSection *detailsSection() const { return m_details; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void connectLibrary();
    void buildSetting();
    void buildDetail();
    void showState();
    void refreshSetting();
    void refreshDetail();

    Actions m_actions;
    StateView<State> m_view;
    std::optional<QString> m_selected;
    LibraryFilter m_filter = LibraryFilter::all;
    QString m_search;
    LibraryFilterBar *m_bar;
    LibraryList *m_list;
    UpdateAllButton *m_updateAll;
    LibraryErrorSection *m_errors;
    FormSection *m_setting;
    QCheckBox *m_enabled;
    QComboBox *m_lockTime;
    ValueRow *m_inUse;
    QLabel *m_choose;
    QWidget *m_chooseSection;
    QWidget *m_detail;
    AppIcon *m_thumbIcon;
    DetailTitle *m_title;
    QLabel *m_summary;
    InstallControls *m_controls;
    QPushButton *m_use;
    AppDetailsSection *m_details;
};
