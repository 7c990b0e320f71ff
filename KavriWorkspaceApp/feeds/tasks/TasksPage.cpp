#include "feeds/tasks/TasksPage.h"

#include "feeds/tasks/TasksPane.h"

#include "core/SymbolName.h"
#include "feeds/tasks/TasksFeed.h"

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
    page.startRank = 20;
    page.secrets = {TasksFeed::keyName};
    page.secretsWake = true;
    page.homeCounts = true;
    page.feed = [](const FeedContext &context) {
        TasksFeed::Seams linear{[](QString apiKey) { return LinearTasks::fetch(std::move(apiKey)); },
                                [](QString apiKey, QString issueId) { return LinearTasks::complete(std::move(apiKey), std::move(issueId)); }};
        return std::unique_ptr<Feed>(std::make_unique<TasksFeed>(context, std::move(linear)));
    };
    page.parseAction = [](const QStringList &pieces) -> PageInfo::ParsedAction {
        if (pieces.size() != 2 || pieces.at(0) != QLatin1String("done"))
            return std::monostate();
        return PageInfo::Action{pieces};
    };
    return page;
}

} // namespace TasksPage
