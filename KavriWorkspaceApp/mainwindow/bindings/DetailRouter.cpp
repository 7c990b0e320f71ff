#include "mainwindow/bindings/DetailRouter.h"

#include "mainwindow/bindings/MissingModule.h"
#include "mainwindow/bindings/PagePlaceholder.h"
#include "mainwindow/connect/ConnectView.h"
#include "views/PageView.h"

#include <QVBoxLayout>

DetailRouter::Route DetailRouter::route(NavItem nav, bool barSelected, const QList<AttachedModule> &modules)
{
    if (NavItems::needsBar(nav) && !barSelected)
        return {Shows::connect, nav, std::nullopt, {}};
    const QStringList types = NavItems::moduleTypes(nav);
    if (types.isEmpty())
        return {Shows::page, nav, std::nullopt, {}};
    if (std::optional<AttachedModule> module = moduleFor(types, modules))
        return {Shows::page, nav, std::move(module), {}};
    return {Shows::missingModule, nav, std::nullopt, moduleName(nav)};
}

std::optional<AttachedModule> DetailRouter::moduleFor(const QStringList &types, const QList<AttachedModule> &modules)
{
    for (const AttachedModule &module : modules) {
        if (types.contains(module.type))
            return module;
    }
    return std::nullopt;
}

QString DetailRouter::moduleName(NavItem page)
{
    switch (page) {
    case NavItem::dezeRude:
        return QStringLiteral("DezeRude");
    case NavItem::controls:
        return QStringLiteral("DaziRov or RozEzu");
    case NavItem::ruvuzIvod:
        return QStringLiteral("RuvuzIvod");
    default:
        return {};
    }
}

DetailRouter::DetailRouter(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("detail"));
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void DetailRouter::setPageFactory(PageFactory factory)
{
    m_pageFactory = std::move(factory);
}

void DetailRouter::setConnectFactory(ConnectFactory factory)
{
    m_connectFactory = std::move(factory);
}

void DetailRouter::setSource(Source source)
{
    m_source = std::move(source);
    refresh();
}

bool DetailRouter::sameView(const Route &a, const Route &b)
{
    // A module that falls asleep or wakes keeps its page; another module gets a new one.
    const auto identity = [](const Route &r) { return r.module ? r.module->deviceId + r.module->serial : QString(); };
    return a.shows == b.shows && a.page == b.page && a.missingName == b.missingName && identity(a) == identity(b);
}

void DetailRouter::refresh()
{
    const State s = m_source ? m_source() : State{};
    const Route next = route(s.nav, s.barSelected, s.modules);
    const bool replaced = !m_current || !sameView(next, m_route);
    if (replaced) {
        if (m_current) {
            m_layout->removeWidget(m_current);
            m_current->hide();
            // Later: the change may come from inside a handler of the old view.
            m_current->deleteLater();
        }
        m_current = build(next);
        m_layout->addWidget(m_current);
        m_current->show();
    }
    m_route = next;
    if (auto *missing = qobject_cast<MissingModule *>(m_current.data()))
        missing->setWorking(s.isWorking);
    if (replaced)
        Q_EMIT viewChanged();
}

PageView *DetailRouter::currentPage() const
{
    return qobject_cast<PageView *>(m_current.data());
}

QWidget *DetailRouter::build(const Route &route)
{
    switch (route.shows) {
    case Shows::connect:
        if (m_connectFactory)
            return m_connectFactory();
        return new ConnectView(false);
    case Shows::missingModule: {
        auto *missing = new MissingModule(route.missingName);
        connect(missing, &MissingModule::findModulesRequested, this, &DetailRouter::findModulesRequested);
        return missing;
    }
    case Shows::page:
        break;
    }
    if (m_pageFactory) {
        if (PageView *page = m_pageFactory(route.page, route.module))
            return page;
    }
    return new PagePlaceholder(route.page);
}
