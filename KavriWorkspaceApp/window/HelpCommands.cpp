/*
 * Builds the Help menu's actions: the manual, a separator, and one action per topic in
 * HelpTopics::all() order. Each action is wired to open its target.
 */
#include "window/HelpCommands.h"

#include "design/SymbolIcons.h"
#include "window/HelpTopic.h"
#include "window/HelpWindow.h"

#include <QAction>
#include <QMenu>

namespace HelpCommands {

QList<QAction *> create(QObject *parent)
{
    QList<QAction *> actions;
    auto *manual = new QAction(QStringLiteral("Quillmor Manual"), parent);
    manual->setObjectName(QStringLiteral("helpManual"));
    // The action itself is the connection's context, so the connection ends when the action is
    // deleted with its parent.
    QObject::connect(manual, &QAction::triggered, manual, [] { HelpWindow::openManual(); });
    actions << manual;

    auto *separator = new QAction(parent);
    separator->setSeparator(true);
    actions << separator;

    for (HelpTopic topic : HelpTopics::all()) {
        auto *item = new QAction(SymbolIcons::icon(HelpTopics::symbol(topic)), HelpTopics::title(topic), parent);
        // Each object name carries the topic's raw value, for example helpTopic-debugBridge, so
        // each item can be found by name.
        item->setObjectName(QStringLiteral("helpTopic-") + HelpTopics::rawValue(topic));
        QObject::connect(item, &QAction::triggered, item, [topic] { HelpWindow::open(topic); });
        actions << item;
    }
    return actions;
}

void install(QMenu *menu)
{
    menu->addActions(create(menu));
}

} // namespace HelpCommands
