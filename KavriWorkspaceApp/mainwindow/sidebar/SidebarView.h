#pragma once

#include "mainwindow/connect/BarChooser.h"
#include "mainwindow/sidebar/SidebarSections.h"

#include <QWidget>

#include <functional>

class QListWidget;
class QListWidgetItem;
class QToolButton;
class SettingsRow;

// The leading column of the main window: the bar chooser on top, the pages in sections,
// and the Settings row at the bottom. Selecting a row asks for that page; the row of the
// current page stays selected whatever the user clicks.
class SidebarView : public QWidget
{
    Q_OBJECT
public:
    struct State {
        NavItem nav = NavItem::diveVezPage;
        QList<AttachedModule> modules;
        bool isWorking = false;
        BarChooser::State chooser;
    };
    using Source = std::function<State()>;

    enum class ItemKind {
        header,
        page,
        findModules,
    };

    explicit SidebarView(QWidget *parent = nullptr);

    void setSource(Source source);
    void refresh();

    QSize sizeHint() const override;

    QListWidget *list() const { return m_list; }
    BarChooser *chooser() const { return m_chooser; }
    SettingsRow *settingsRow() const { return m_settingsRow; }
    // The Find Modules button; null while the list does not show it.
    QToolButton *findModulesButton() const { return m_findModules; }
    // The row of a page; null while the page has no row.
    QListWidgetItem *rowOf(NavItem page) const;
    // The sections as listed: each header ("" for none) followed by its page titles.
    QStringList outline() const;

Q_SIGNALS:
    void navChosen(NavItem page);
    void barChosen(const QString &serial);
    void findModulesRequested();

private:
    void rebuild(const QList<SidebarSection> &sections);
    void addPageRow(const SidebarRow &row);
    void addFindModules();
    void followSelection();
    void selectCurrent();

    Source m_source;
    State m_state;
    QList<SidebarSection> m_sections;
    bool m_built = false;
    bool m_applying = false;
    BarChooser *m_chooser;
    QListWidget *m_list;
    SettingsRow *m_settingsRow;
    QToolButton *m_findModules = nullptr;
    QListWidgetItem *m_findModulesItem = nullptr; // draws the button's row
};
