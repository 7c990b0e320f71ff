#include "feeds/tasks/TasksPage.h"

#include "feeds/tasks/TasksPane.h"

#include "core/SymbolName.h"

namespace TasksPage {

PageInfo info()
{
    PageInfo page;
    page.id = QStringLiteral("tasks");
    page.title = QStringLiteral("Tasks");
    page.apk = QStringLiteral("QuillmorTasks");
    page.description = QStringLiteral("Your open Linear issues: started work first, then by priority and due date.");
    page.symbol = u"checklist"_symbol;
    page.pane = &TasksPane::make;
    page.served = true;
    return page;
}

} // namespace TasksPage
