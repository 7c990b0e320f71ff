#pragma once

#include "core/shared/BarHomeStatus.h"
#include "feeds/PageInfo.h"
#include "protocol/DiveVezSession.h"
#include "software/BarAppPage.h"
#include "software/BarSoftwareStatus.h"
#include "views/PageView.h"
#include "views/StateView.h"
#include "views/library/DetailTitle.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class BusyLabel;
class FormSection;
class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class StatusLabel;
class Tag;
class ValueRow;

// The Bar System page: the vendor's launcher and bridge against the latest release, the
// bar's home screen and launcher pages, cycling through the companion apps, the screen while
// someone is at the desk, and a restart of the launcher. It reads a State and asks through
// Actions; it never sees the model.
//
// BarSystemView.cpp: the page, the notice, "Bar software" and "Launcher".
// BarSystemViewSections.cpp: "Home screen and pages", "Cycle through apps" and "Screen".
class BarSystemView : public PageView
{
    Q_OBJECT
public:
    // The bar vendor's name as people read it.
    static inline const QString vendorName = QStringLiteral("DiderOro");
    static inline const QString homePrefix = QStringLiteral("nl.tavelmoor.quillmor.home/");
    static inline const QString homeVersionName = QStringLiteral("1.7");
    static constexpr qint64 homeVersionCode = 8;
    static constexpr int presenceSleepMin = 1;
    static constexpr int presenceSleepMax = 120;
    // How often the age of the last movement is written again while the page is shown.
    static constexpr int statusRedrawMs = 5000;

    struct State {
        bool adbChecked = false; // a check of the debug bridge has finished
        bool adbOK = false;      // the bar answers it over the network and accepts this computer
        BarSoftwareStatus software;
        std::optional<QString> announcedLauncher;
        std::optional<QString> softwareBusy;
        std::optional<QUrl> releasePage;
        BarHomeStatus home;
        bool homeCopy = true; // this build has Quillmor Home's APK to install
        std::optional<QString> homeBusy;
        QList<DiveVezSession::PageInfo> pages;
        std::optional<QString> currentPageId;
        bool linkConnected = false;
        QList<PageInfo> cycleList; // the companion pages the cycle may show
        int cyclePackages = 0;       // how many of them cycle now
        QString cycleStatus;
        QString presenceStatus;
        std::optional<bool> screenOn;
        std::optional<QDateTime> lastPresenceAt;
        // Settings.
        bool barCycle = false;
        qint64 barCycleMinutes = 3;
        QStringList barCyclePages;
        bool presenceWake = false;
        qint64 presenceSleepMinutes = 10;
    };

    struct Actions {
        std::function<void()> checkAdb;
        std::function<void()> checkBarSoftware;
        std::function<void()> refreshPages;
        std::function<void()> checkBarHome;
        std::function<void()> openDebugBridgeSettings;
        std::function<void()> updateBarSoftware;
        std::function<void()> restartLauncher;
        std::function<void(const QUrl &)> openUrl;
        std::function<void()> installBarHome;
        std::function<void(bool quillmor)> setBarHome;
        std::function<void(const QString &pageId)> switchPage;
        std::function<void(bool)> setBarCycle;
        std::function<void(qint64)> setBarCycleMinutes;
        std::function<void(const QStringList &)> setBarCyclePages;
        std::function<void(bool)> setPresenceWake;
        std::function<void(qint64)> setPresenceSleepMinutes;
        // Now, for the age of the last movement.
        std::function<QDateTime()> now;
    };

    // ---- Pure parts
    // "Not read yet", or the version name with its code in brackets. The launcher falls
    // back on the version the bar announces on the network before the debug bridge read it;
    // Settings → Bars shows the same text.
    static QString installedText(const std::optional<NamedVersion> &installed,
                                 const std::optional<QString> &announced = std::nullopt);
    static std::optional<DetailTitle::TagText> softwareTag(const std::optional<VendorRelease::Asset> &latest, bool update,
                                                           const std::optional<NamedVersion> &installed);
    static QString updateButtonTitle(const QList<VendorRelease::Asset> &updates);
    static QString updateButtonTip(const QList<VendorRelease::Asset> &updates);
    static QString updateConfirmationMessage(const QList<VendorRelease::Asset> &updates);
    static QString softwareFooter();
    static QString homeNowText(const std::optional<QString> &current);
    static QString quillmorHomeText(const BarHomeStatus &home);
    static QString homeInstallTitle(const BarHomeStatus &home);
    static bool homeInstallAccent(const BarHomeStatus &home);
    static bool showsQuillmorHome(const BarHomeStatus &home);
    // The cycle's pages after switching `page` on or off; empty means every app.
    static QStringList toggleCycle(const QStringList &current, const QString &page, bool on, const QStringList &all);
    // The age of `date` at `now`: "N s ago", or from 120 s on "N min ago".
    static QString ago(const QDateTime &date, const QDateTime &now);

    explicit BarSystemView(Actions actions, QWidget *parent = nullptr);
    ~BarSystemView() override;

    void setSource(std::function<State()> source) { m_view.setSource(std::move(source)); }
    // Reads the state again once the changes of this pass of the event loop are in.
    void scheduleRefresh() { m_view.scheduleRefresh(); }
    void refresh() { m_view.refresh(); }
    const State &state() const { return m_view.state(); }

    void refreshAll();
    void toggleCycle(const QString &page, bool on);
    void askToUpdateSoftware();
    void askToRestartLauncher();

    // For a look from outside.
    QAction *refreshAction() const { return m_refresh; }
    FormSection *notice() const { return m_notice; }
    StatusLabel *noticeLabel() const { return m_noticeLabel; }
    QPushButton *updateButton() const { return m_update; }
    QPushButton *restartButton() const { return m_restart; }
    BusyLabel *softwareBusyLabel() const { return m_softwareBusy; }
    QMessageBox *confirmation() const;
    QPushButton *homeInstallButton() const { return m_homeInstall; }
    StatusLabel *homeNoCopyNote() const { return m_homeNoCopy; }
    QPushButton *homeSwitchButton() const { return m_homeSwitch; }
    ValueRow *homeNowRow() const { return m_homeNow; }
    ValueRow *quillmorHomeRow() const { return m_quillmorHome; }
    QWidget *pagesBox() const { return m_pagesBox; }
    QWidget *cycleBox() const { return m_cycleBox; }
    QLabel *lastMovementLabel() const { return m_lastMovement; }
    QLabel *screenLabel() const { return m_screenLine; }
    const QTimer &statusTimer() const { return m_statusTimer; }
    QWidget *softwareRow(int index) const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showState();
    struct SoftwareRowView;

    // The accent-filled look, or the default one.
    static void setAccent(QPushButton *button, bool accent);

    FormSection *buildSoftware();
    FormSection *buildHome();
    FormSection *buildCycle();
    FormSection *buildScreen();
    FormSection *buildLauncher();
    void refreshSoftware();
    void refreshHome();
    void refreshCycle();
    void refreshScreen();
    void refreshLastMovement();
    void rebuildPages();
    void rebuildCycleSwitches();

    Actions m_actions;
    StateView<State> m_view;
    QTimer m_statusTimer;
    QAction *m_refresh;
    FormSection *m_notice;
    StatusLabel *m_noticeLabel;
    // Bar software
    QList<SoftwareRowView *> m_softwareRows;
    ValueRow *m_release = nullptr;
    QWidget *m_releaseRow = nullptr;
    QLabel *m_releaseText = nullptr;
    StatusLabel *m_softwareMessage = nullptr;
    QPushButton *m_update = nullptr;
    BusyLabel *m_softwareBusy = nullptr;
    // Home
    ValueRow *m_homeNow = nullptr;
    ValueRow *m_quillmorHome = nullptr;
    StatusLabel *m_homeMessage = nullptr;
    StatusLabel *m_homeNoCopy = nullptr;
    QPushButton *m_homeInstall = nullptr;
    QPushButton *m_homeSwitch = nullptr;
    BusyLabel *m_homeBusy = nullptr;
    ValueRow *m_pagesUnread = nullptr;
    QWidget *m_pagesBox = nullptr;
    QList<DiveVezSession::PageInfo> m_shownPages;
    std::optional<QString> m_shownCurrentPage;
    // Cycle
    QCheckBox *m_cycleSwitch = nullptr;
    QList<QPushButton *> m_intervals;
    QButtonGroup *m_intervalGroup = nullptr;
    QWidget *m_intervalRow = nullptr;
    StatusLabel *m_cycleStatus = nullptr;
    QToolButton *m_cycleToggle = nullptr;
    QWidget *m_cycleBox = nullptr;
    QStringList m_shownCycle;
    // Screen
    QCheckBox *m_presenceSwitch = nullptr;
    QSpinBox *m_sleepMinutes = nullptr;
    QLabel *m_presenceText = nullptr;
    QLabel *m_screenLine = nullptr;
    QLabel *m_lastMovement = nullptr;
    // Launcher
    QPushButton *m_restart = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
