#pragma once

#include "core/NavItem.h"
#include "protocol/AttachedModule.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PageView;
class QVBoxLayout;

// The detail pane of the main window: the view of the current page. A page that needs a
// bar shows the connect view while none is selected; a module page shows its placeholder
// while the bar lists no such module. The link's state plays no part.
class DetailRouter : public QWidget
{
    Q_OBJECT
public:
    struct State {
        NavItem nav = NavItem::diveVezPage;
        bool barSelected = false;
        QList<AttachedModule> modules;
        bool isWorking = false;
    };
    using Source = std::function<State()>;

    enum class Shows {
        connect,
        page,
        missingModule,
    };

    struct Route {
        Shows shows = Shows::page;
        NavItem page = NavItem::overview;
        std::optional<AttachedModule> module;  // the module a module page opens with
        QString missingName;                   // the module named by the placeholder

        friend bool operator==(const Route &, const Route &) = default;
    };

    static Route route(NavItem nav, bool barSelected, const QList<AttachedModule> &modules);
    // The module gate: the first listed module, in list order, of one of the types; awake or not.
    static std::optional<AttachedModule> moduleFor(const QStringList &types, const QList<AttachedModule> &modules);
    // How a module page's placeholder names its module.
    static QString moduleName(NavItem page);

    // Builds the view of a page (given the module for module pages); null for the placeholder.
    using PageFactory = std::function<PageView *(NavItem page, const std::optional<AttachedModule> &module)>;
    // Builds the inline connect view.
    using ConnectFactory = std::function<QWidget *()>;

    explicit DetailRouter(QWidget *parent = nullptr);

    void setPageFactory(PageFactory factory);
    void setConnectFactory(ConnectFactory factory);
    void setSource(Source source);
    void refresh();

    QWidget *currentView() const { return m_current; }
    // The page shown; null while the connect view or a module's placeholder is.
    PageView *currentPage() const;
    Route currentRoute() const { return m_route; }

Q_SIGNALS:
    void findModulesRequested();
    // Another view took the detail pane (the window's toolbar follows its page).
    void viewChanged();

private:
    static bool sameView(const Route &a, const Route &b);
    QWidget *build(const Route &route);

    Source m_source;
    PageFactory m_pageFactory;
    ConnectFactory m_connectFactory;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_current;
    Route m_route;
};
