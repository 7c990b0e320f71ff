// Jira's board answers: the configuration's columns and the board's issues, read into the
// page's columns for everyone and for the signed-in user.
#include "FuzzTarget.h"

#include "feeds/jira/JiraBoard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QUILLMOR_FUZZ_TARGET(jira)
{
    const QJsonObject answer = QJsonDocument::fromJson(bytes).object();
    const QJsonArray columns = answer.value(QLatin1String("columnConfig")).toObject().value(QLatin1String("columns")).toArray();
    const QJsonArray issues = answer.value(QLatin1String("issues")).toArray();
    (void)JiraBoard::columns(columns, issues, QStringLiteral("5b10ac8d82e05b22cc7d4ef5"), false);
    (void)JiraBoard::columns(columns, issues, QStringLiteral("5b10ac8d82e05b22cc7d4ef5"), true);
    (void)JiraBoard::host(answer.value(QLatin1String("self")).toString());
}
