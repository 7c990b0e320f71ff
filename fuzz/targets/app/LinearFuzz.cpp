// Linear's answer to the open-issues query: each issue node, then the page's order.
#include "FuzzTarget.h"

#include "feeds/tasks/LinearTasks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QUILLMOR_FUZZ_TARGET(linear)
{
    const QJsonObject viewer = QJsonDocument::fromJson(bytes).object().value(QLatin1String("data")).toObject()
                                   .value(QLatin1String("viewer")).toObject();
    QList<LinearTasks::Issue> issues;
    for (const QJsonValue &node : viewer.value(QLatin1String("assignedIssues")).toObject().value(QLatin1String("nodes")).toArray())
        issues.append(LinearTasks::issueFrom(node.toObject()));
    (void)LinearTasks::sorted(issues);
}
