// A GitHub Actions runs answer, and the Link header of a paged one.
#include "FuzzTarget.h"

#include "feeds/actions/ActionsRuns.h"

#include <QJsonDocument>
#include <QJsonObject>

QUILLMOR_FUZZ_TARGET(actions)
{
    const QList<ActionsRuns::Run> runs = ActionsRuns::merge(ActionsRuns::parse(QJsonDocument::fromJson(bytes).object(), QStringLiteral("owner/repo")));
    for (const ActionsRuns::Run &run : runs)
        (void)run.duration();
    (void)ActionsRuns::summary(runs);
    (void)ActionsRuns::repoStates(runs);
    (void)ActionsRuns::nextLink(QString::fromUtf8(bytes));
}
