// The Bar System page's sections "Home screen and pages", "Cycle through apps" and "Screen".
#include "software/pages/BarSystemView.h"

#include "core/shared/BarCycle.h"
#include "design/DesignKit.h"
#include "vendor/VendorRelease.h"
#include "views/FormSection.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/ValueRow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kBarSystemQuillmorPage = QStringLiteral("quillmor.page");
const QString kBarSystemDefaultPage = QStringLiteral("default");

// Makes the grey plain-text label used for secondary lines on this page. Plain text keeps page
// names and status words from being read as rich text. The text defaults to empty, and callers may
// restyle the label with a font role afterwards.
QLabel *barSystemSecondary(const QString &text = {})
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    DesignKit::style(label, DesignKit::ColorRole::secondaryLabel);
    return label;
}
} // namespace

// ---- Pure parts

QString BarSystemView::homeNowText(const std::optional<QString> &current)
{
    // An unread home (nullopt) is told apart from every known one. The Quillmor prefix is checked
    // first. Appending '/' to the launcher package matches that package exactly, so a package
    // whose name only begins with the launcher's name counts as another app.
    if (!current)
        return QStringLiteral("Not read yet");
    if (current->startsWith(homePrefix))
        return QStringLiteral("Quillmor Home");
    if (current->startsWith(VendorRelease::launcherPackage + QLatin1Char('/')))
        return QStringLiteral("The bar's own launcher");
    return QStringLiteral("Another app");
}

QString BarSystemView::quillmorHomeText(const BarHomeStatus &home)
{
    // An installed copy shows its version name, plus an offer of homeVersionName when its code is
    // lower. For example, code 7 named "1.6" gives "1.6 · 1.7 available", while code 8 gives just
    // its name.
    if (home.installed) {
        QString text = home.installed->name;
        if (home.installed->code < homeVersionCode)
            text += QStringLiteral(" · ") + homeVersionName + QStringLiteral(" available");
        return text;
    }
    // A finished check (checkedAt set) that found no copy reads "Not installed". Without any check
    // yet, the text stays "Not read yet".
    return home.checkedAt ? QStringLiteral("Not installed") : QStringLiteral("Not read yet");
}

QString BarSystemView::homeInstallTitle(const BarHomeStatus &home)
{
    // The title follows the installed code against homeVersionCode (8). With no copy it offers an
    // install. With code 8 or above, including a newer build, it offers a reinstall. With code 7
    // or below it offers "Update to 1.7".
    if (!home.installed)
        return QStringLiteral("Install Quillmor Home");
    if (home.installed->code >= homeVersionCode)
        return QStringLiteral("Reinstall");
    return QStringLiteral("Update to ") + homeVersionName;
}

bool BarSystemView::homeInstallAccent(const BarHomeStatus &home)
{
    // The accent is true in exactly the cases where homeInstallTitle offers an install or an
    // update, not a reinstall.
    return !home.installed || home.installed->code < homeVersionCode;
}

bool BarSystemView::showsQuillmorHome(const BarHomeStatus &home)
{
    // A home that has not been read yet counts as not Quillmor Home. The result sets the switch
    // button's text and also which way setBarHome is asked to go.
    return home.current && home.current->startsWith(homePrefix);
}

// An empty `current` stands for every app, so the chosen set then starts from all of `all`.
QStringList BarSystemView::toggleCycle(const QStringList &current, const QString &page, bool on, const QStringList &all)
{
    QSet<QString> chosen;
    for (const QString &id : current.isEmpty() ? all : current)
        chosen.insert(id);
    if (on)
        chosen.insert(page);
    else
        chosen.remove(page);
    // The list is rebuilt in the order of `all`, so stored ids that are no longer offered, and a
    // toggled page that is not in `all`, drop out. For example, with all = [a,b,c] and current
    // empty, switching b off gives [a,c]. Switching b back on then fills all three, which returns
    // {}.
    QStringList list;
    for (const QString &id : all) {
        if (chosen.contains(id))
            list << id;
    }
    // Counted within the list: a stored page that left it must not make up for one
    // switched off.
    if (list.size() == all.size())
        return {};
    return list;
}

QString BarSystemView::ago(const QDateTime &date, const QDateTime &now)
{
    // 119999 ms gives 119 s, shown as "119 s ago". 120000 ms gives "2 min ago", and 179 s still
    // reads "2 min ago" after integer division. A date after `now` gives a negative count in
    // seconds.
    const qint64 seconds = date.msecsTo(now) / 1000; // toward zero
    if (seconds > 119)
        return QString::number(seconds / 60) + QStringLiteral(" min ago");
    return QString::number(seconds) + QStringLiteral(" s ago");
}

// ---- Home screen and pages

FormSection *BarSystemView::buildHome()
{
    // The section is built once and its widgets are kept in members; refreshHome fills them from
    // the state on every refresh.
    auto *section = new FormSection(QStringLiteral("Home screen and pages"));
    section->setObjectName(QStringLiteral("homeSection"));
    m_homeNow = new ValueRow(QStringLiteral("Home screen now"));
    DesignKit::style(m_homeNow->valueLabel(), DesignKit::ColorRole::secondaryLabel);
    section->addRow(m_homeNow);
    m_quillmorHome = new ValueRow(QStringLiteral("Quillmor Home"));
    DesignKit::style(m_quillmorHome->valueLabel(), DesignKit::ColorRole::secondaryLabel);
    section->addRow(m_quillmorHome);
    // The attention label stays empty here; refreshHome shows it only while home.message is set.
    m_homeMessage = new StatusLabel(QString(), StatusKind::attention);
    section->addRow(m_homeMessage);
    auto *buttons = new QHBoxLayout;
    m_homeInstall = new QPushButton;
    m_homeInstall->setObjectName(QStringLiteral("installHome"));
    // Each action is optional in Actions, so every button checks that its action is set before
    // calling it.
    connect(m_homeInstall, &QPushButton::clicked, this, [this] {
        if (m_actions.installBarHome)
            m_actions.installBarHome();
    });
    buttons->addWidget(m_homeInstall);
    m_homeSwitch = new QPushButton;
    m_homeSwitch->setObjectName(QStringLiteral("switchHome"));
    // The state is read at click time: true asks for Quillmor Home when it is not the current
    // home, and false asks for the bar's own home back.
    connect(m_homeSwitch, &QPushButton::clicked, this, [this] {
        if (m_actions.setBarHome)
            m_actions.setBarHome(!showsQuillmorHome(state().home));
    });
    buttons->addWidget(m_homeSwitch);
    m_homeBusy = new BusyLabel(QString());
    buttons->addWidget(m_homeBusy);
    buttons->addStretch(1);
    section->addRow(buttons);
    m_homeNoCopy = new StatusLabel(QStringLiteral("This build has no copy of Quillmor Home, so it cannot be installed from here."),
                                   StatusKind::info);
    m_homeNoCopy->setObjectName(QStringLiteral("homeNoCopy"));
    section->addRow(m_homeNoCopy);
    m_pagesUnread = new ValueRow(QStringLiteral("Launcher pages"));
    DesignKit::style(m_pagesUnread->valueLabel(), DesignKit::ColorRole::secondaryLabel);
    section->addRow(m_pagesUnread);
    // The box gets a layout here that rebuildPages empties and refills; each row widget is a child
    // of the box.
    m_pagesBox = new QWidget;
    m_pagesBox->setObjectName(QStringLiteral("launcherPages"));
    auto *pages = new QVBoxLayout(m_pagesBox);
    pages->setContentsMargins(0, 0, 0, 0);
    section->addRow(m_pagesBox);
    section->setFooter(QStringLiteral(
        "Quillmor Home shows the clock and one tile per app; the bar's own launcher keeps running, one tap away, with its "
        "pages. Publish on the DiveVez page rewrites those pages: after a Deploy from the official app, publish again. "
        "Refresh (Ctrl+R) reads all of this off the bar."));
    return section;
}

void BarSystemView::refreshHome()
{
    const BarHomeStatus &h = state().home;
    // Busy text in the state means a home operation is running, and both buttons wait while it
    // lasts.
    const bool idle = !state().homeBusy;
    m_homeNow->setValue(homeNowText(h.current));
    m_homeNow->valueLabel()->setToolTip(DesignKit::toolTip(h.current.value_or(QString())));
    m_quillmorHome->setValue(quillmorHomeText(h));
    m_homeMessage->setVisible(h.message.has_value());
    m_homeMessage->setText(h.message.value_or(QString()));
    m_homeInstall->setText(homeInstallTitle(h));
    setAccent(m_homeInstall, homeInstallAccent(h));
    // Without the APK the button could only fail: it waits, and the note says why.
    m_homeInstall->setEnabled(idle && state().adbOK && state().homeCopy);
    m_homeNoCopy->setVisible(!state().homeCopy);
    // Going back to the bar's own home needs only the debug bridge. Switching to Quillmor Home
    // also needs a copy to be installed.
    if (showsQuillmorHome(h)) {
        m_homeSwitch->setText(QStringLiteral("Use the Bar's Own Home"));
        m_homeSwitch->setEnabled(idle && state().adbOK);
    } else {
        m_homeSwitch->setText(QStringLiteral("Use Quillmor Home"));
        m_homeSwitch->setEnabled(idle && h.installed && state().adbOK);
    }
    m_homeBusy->setVisible(state().homeBusy.has_value());
    m_homeBusy->setText(state().homeBusy.value_or(QString()));
    // The "Launcher pages" row stands in only while no pages are known, and its text says whether
    // the link is up.
    m_pagesUnread->setVisible(state().pages.isEmpty());
    m_pagesUnread->setValue(state().linkConnected ? QStringLiteral("Not read yet")
                                                  : QStringLiteral("Connect to the bar to read them"));
    // Rows are rebuilt only when the page list or the current page differs from what is shown, so
    // a refresh that changes neither leaves the rows and their buttons in place.
    if (state().pages != m_shownPages || state().currentPageId != m_shownCurrentPage)
        rebuildPages();
}

void BarSystemView::rebuildPages()
{
    // What gets drawn is recorded first, so that refreshHome's comparison matches these rows.
    m_shownPages = state().pages;
    m_shownCurrentPage = state().currentPageId;
    QLayout *layout = m_pagesBox->layout();
    // takeAt(0) runs until it returns null. Each row widget and its layout item are deleted, which
    // empties the box before the list is drawn again.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const DiveVezSession::PageInfo &page : std::as_const(m_shownPages)) {
        auto *row = new QWidget(m_pagesBox);
        row->setObjectName(QStringLiteral("page:") + page.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        auto *name = new QLabel(page.name);
        name->setTextFormat(Qt::PlainText);
        names->addWidget(name);
        // Only the ids "default" and "quillmor.page" are labelled as pages of the bar's own
        // launcher.
        const bool ours = page.id == kBarSystemDefaultPage || page.id == kBarSystemQuillmorPage;
        auto *kind = barSystemSecondary(ours ? QStringLiteral("Page of the bar's own launcher")
                                             : QStringLiteral("Made in the official app"));
        DesignKit::style(kind, DesignKit::FontRole::caption, DesignKit::ColorRole::secondaryLabel);
        names->addWidget(kind);
        line->addLayout(names, 1);
        // The current page gets a "Showing" label instead of a button. An unread current page
        // (nullopt) matches no id, so every page then gets "Show".
        if (m_shownCurrentPage == page.id) {
            line->addWidget(barSystemSecondary(QStringLiteral("Showing")));
        } else {
            auto *show = new QPushButton(QStringLiteral("Show"));
            show->setToolTip(DesignKit::toolTip(QStringLiteral("Switch the bar's launcher to the ") + page.name + QStringLiteral(" page")));
            show->setAccessibleName(QStringLiteral("Show the ") + page.name + QStringLiteral(" page"));
            // The id is copied into the lambda, so each button keeps its own page id whatever
            // m_shownPages holds later.
            const QString id = page.id;
            connect(show, &QPushButton::clicked, this, [this, id] {
                if (m_actions.switchPage)
                    m_actions.switchPage(id);
            });
            line->addWidget(show);
        }
        layout->addWidget(row);
    }
}

// ---- Cycle through apps

FormSection *BarSystemView::buildCycle()
{
    auto *section = new FormSection(QStringLiteral("Cycle through apps"));
    section->setObjectName(QStringLiteral("cycleSection"));
    m_cycleSwitch = new QCheckBox(QStringLiteral("Cycle through the bar apps"));
    m_cycleSwitch->setObjectName(QStringLiteral("barCycle"));
    connect(m_cycleSwitch, &QCheckBox::clicked, this, [this](bool on) {
        if (m_actions.setBarCycle)
            m_actions.setBarCycle(on);
    });
    section->addRow(m_cycleSwitch);
    m_intervalRow = new QWidget;
    auto *intervals = new QHBoxLayout(m_intervalRow);
    intervals->setContentsMargins(0, 0, 0, 0);
    intervals->setSpacing(0);
    intervals->addWidget(new QLabel(QStringLiteral("Next app every")));
    intervals->addStretch(1);
    m_intervalGroup = new QButtonGroup(this);
    m_intervalGroup->setExclusive(true);
    // Each button's id in the group is its number of minutes. That way idClicked yields the
    // minutes directly, and refreshCycle can find the button with button(minutes).
    for (const int minutes : BarCycle::intervals) {
        auto *choice = new QPushButton(QString::number(minutes) + QStringLiteral(" min"));
        choice->setCheckable(true);
        m_intervalGroup->addButton(choice, minutes);
        intervals->addWidget(choice);
        m_intervals << choice;
    }
    connect(m_intervalGroup, &QButtonGroup::idClicked, this, [this](int minutes) {
        if (m_actions.setBarCycleMinutes)
            m_actions.setBarCycleMinutes(minutes);
    });
    section->addRow(m_intervalRow);
    m_cycleStatus = new StatusLabel(QString(), StatusKind::info);
    section->addRow(m_cycleStatus);
    // The toggle starts collapsed, with its box hidden.
    m_cycleToggle = new QToolButton;
    m_cycleToggle->setObjectName(QStringLiteral("cycleApps"));
    m_cycleToggle->setCheckable(true);
    m_cycleToggle->setChecked(false);
    m_cycleToggle->setAutoRaise(true);
    m_cycleToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_cycleToggle->setArrowType(Qt::RightArrow);
    section->addRow(m_cycleToggle);
    m_cycleBox = new QWidget;
    auto *switches = new QVBoxLayout(m_cycleBox);
    switches->setContentsMargins(16, 0, 0, 0);
    m_cycleBox->hide();
    section->addRow(m_cycleBox);
    // The box opens only while the cycle is on as well, which is the same rule refreshCycle
    // applies.
    connect(m_cycleToggle, &QToolButton::toggled, this, [this](bool open) {
        m_cycleToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_cycleBox->setVisible(open && state().barCycle);
    });
    section->setFooter(QStringLiteral(
        "Quillmor opens the next app over the debug bridge while this computer is on, in the order of the Apps page. It "
        "waits while you use the bar (until the screen has not been touched for the whole interval) and while the screen "
        "is off, and leaves alone any other app you opened."));
    return section;
}

void BarSystemView::refreshCycle()
{
    const bool on = state().barCycle;
    m_cycleSwitch->setChecked(on);
    // A stored interval with no matching button leaves the group's previous check as it is.
    if (QAbstractButton *chosen = m_intervalGroup->button(int(state().barCycleMinutes)))
        chosen->setChecked(true);
    // With the cycle off, the intervals are disabled, and the status, the toggle and its box are
    // hidden.
    m_intervalRow->setEnabled(on);
    m_cycleStatus->setVisible(on);
    m_cycleStatus->setText(state().cycleStatus);
    m_cycleToggle->setVisible(on);
    m_cycleToggle->setText(QStringLiteral("Apps in the cycle (%1)").arg(state().cyclePackages));
    m_cycleBox->setVisible(on && m_cycleToggle->isChecked());
    // This runs on every refresh, but rebuildCycleSwitches recreates widgets only when the ids
    // change.
    rebuildCycleSwitches();
}

void BarSystemView::rebuildCycleSwitches()
{
    // The ids are taken in cycleList order, which is also the order of the switches, so switch i
    // stands for m_shownCycle[i].
    QStringList ids;
    for (const PageInfo &page : std::as_const(state().cycleList))
        ids << page.id;
    QLayout *layout = m_cycleBox->layout();
    // The checkboxes are recreated only when the offered pages change; otherwise only their checks
    // are set again below.
    if (ids != m_shownCycle) {
        m_shownCycle = ids;
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const PageInfo &page : std::as_const(state().cycleList)) {
            auto *toggle = new QCheckBox(DesignKit::mnemonicFree(page.title), m_cycleBox);
            toggle->setObjectName(QStringLiteral("cycle:") + page.id);
            const QString id = page.id;
            // A click goes through the member toggleCycle, which computes the whole new list.
            connect(toggle, &QCheckBox::clicked, this, [this, id](bool checked) { toggleCycle(id, checked); });
            layout->addWidget(toggle);
        }
    }
    // Checks are reapplied every time. An empty barCyclePages means every app, so all switches are
    // checked; otherwise only the listed ids are.
    for (int i = 0; i < layout->count(); ++i) {
        auto *toggle = qobject_cast<QCheckBox *>(layout->itemAt(i)->widget());
        if (toggle && i < m_shownCycle.size())
            toggle->setChecked(state().barCyclePages.isEmpty() || state().barCyclePages.contains(m_shownCycle[i]));
    }
}

void BarSystemView::toggleCycle(const QString &page, bool on)
{
    // `all` is built in cycleList order, so the list that is stored follows the order the switches
    // show.
    QStringList all;
    for (const PageInfo &row : std::as_const(state().cycleList))
        all << row.id;
    const QStringList pages = toggleCycle(state().barCyclePages, page, on, all);
    // The new list goes into the page's own state through m_view.edit() as well as to the action,
    // so the next toggle starts from it.
    m_view.edit().barCyclePages = pages;
    if (m_actions.setBarCyclePages)
        m_actions.setBarCyclePages(pages);
}

// ---- Screen

FormSection *BarSystemView::buildScreen()
{
    auto *section = new FormSection(QStringLiteral("Screen"));
    section->setObjectName(QStringLiteral("screenSection"));
    m_presenceSwitch = new QCheckBox(QStringLiteral("Keep the screen on while someone is at the desk"));
    m_presenceSwitch->setObjectName(QStringLiteral("presenceWake"));
    connect(m_presenceSwitch, &QCheckBox::clicked, this, [this](bool on) {
        if (m_actions.setPresenceWake)
            m_actions.setPresenceWake(on);
    });
    section->addRow(m_presenceSwitch);
    auto *sleep = new QHBoxLayout;
    sleep->addWidget(new QLabel(QStringLiteral("Turn off after nobody for")));
    sleep->addStretch(1);
    m_sleepMinutes = new QSpinBox;
    m_sleepMinutes->setObjectName(QStringLiteral("presenceSleepMinutes"));
    m_sleepMinutes->setAccessibleName(QStringLiteral("Turn off after nobody for"));
    // The range comes from presenceSleepMin and presenceSleepMax, so the spinbox accepts 1 to 120
    // minutes.
    m_sleepMinutes->setRange(presenceSleepMin, presenceSleepMax);
    m_sleepMinutes->setSingleStep(1);
    m_sleepMinutes->setSuffix(QStringLiteral(" min"));
    // valueChanged also fires when the value is set in code. A value equal to the stored one is
    // therefore not sent again, and refreshScreen blocks the signal as well.
    connect(m_sleepMinutes, &QSpinBox::valueChanged, this, [this](int minutes) {
        if (minutes != state().presenceSleepMinutes && m_actions.setPresenceSleepMinutes)
            m_actions.setPresenceSleepMinutes(minutes);
    });
    sleep->addWidget(m_sleepMinutes);
    section->addRow(sleep);
    // The right-hand column stacks the presence text, the screen line and the age of the last
    // movement.
    auto *status = new QHBoxLayout;
    status->addWidget(new QLabel(QStringLiteral("Status")), 0, Qt::AlignTop);
    status->addStretch(1);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_presenceText = new QLabel;
    m_presenceText->setTextFormat(Qt::PlainText);
    m_presenceText->setAlignment(Qt::AlignRight);
    m_presenceText->setWordWrap(true);
    DesignKit::style(m_presenceText, DesignKit::FontRole::callout);
    column->addWidget(m_presenceText, 0, Qt::AlignRight);
    m_screenLine = barSystemSecondary();
    DesignKit::style(m_screenLine, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    column->addWidget(m_screenLine, 0, Qt::AlignRight);
    m_lastMovement = barSystemSecondary();
    m_lastMovement->setObjectName(QStringLiteral("lastMovement"));
    DesignKit::style(m_lastMovement, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    column->addWidget(m_lastMovement, 0, Qt::AlignRight);
    status->addLayout(column);
    section->addRow(status);
    section->setFooter(QStringLiteral("Uses the RuvuzIvod's presence sensor. Without it, the bar's own screen timeout decides."));
    return section;
}

void BarSystemView::refreshScreen()
{
    m_presenceSwitch->setChecked(state().presenceWake);
    {
        // The blocker keeps the state's own value from being sent back through
        // setPresenceSleepMinutes.
        const QSignalBlocker quiet(m_sleepMinutes);
        // A stored value outside the range is only shown clamped: 0 shows as 1 and 500 as 120. The
        // state itself is left as it is.
        m_sleepMinutes->setValue(int(std::clamp<qint64>(state().presenceSleepMinutes, presenceSleepMin, presenceSleepMax)));
    }
    m_sleepMinutes->setEnabled(state().presenceWake);
    m_presenceText->setText(state().presenceStatus);
    // The screen line is hidden while the screen's state is unknown, so the "off" fallback text is
    // never seen then.
    m_screenLine->setVisible(state().screenOn.has_value());
    m_screenLine->setText(state().screenOn.value_or(false) ? QStringLiteral("Bar screen: on") : QStringLiteral("Bar screen: off"));
    refreshLastMovement();
}

void BarSystemView::refreshLastMovement()
{
    // Only this label is rewritten, from lastPresenceAt and the Actions' now; when now is unset,
    // the current UTC time is used.
    const std::optional<QDateTime> &at = state().lastPresenceAt;
    m_lastMovement->setVisible(at.has_value());
    // Without a movement the label is hidden and keeps its old text.
    if (at)
        m_lastMovement->setText(QStringLiteral("Last movement ")
                                + ago(*at, m_actions.now ? m_actions.now() : QDateTime::currentDateTimeUtc()));
}
