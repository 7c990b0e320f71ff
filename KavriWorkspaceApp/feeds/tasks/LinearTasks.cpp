#include "feeds/tasks/LinearTasks.h"

#include "feeds/FeedHosts.h"
#include "feeds/FeedHttp.h"
#include "foundation/Json.h"
#include "protocol/HttpTransportError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <memory>

namespace LinearTasks {

const QString fetchDocument = QStringLiteral(
    "query Quillmor { viewer { name assignedIssues(first: 50, filter: { state: { type: { nin: [\"completed\", \"canceled\"] } } }, "
    "orderBy: updatedAt) {\n  nodes { id identifier title priority priorityLabel dueDate url state { name type color } "
    "project { name } team { key } } } } }");
const QString statesDocument = QStringLiteral(
    "query QuillmorStates($id: String!) { issue(id: $id) { team { states(filter: { type: { eq: \"completed\" } }) "
    "{ nodes { id name position } } } } }");
const QString doneDocument = QStringLiteral(
    "mutation QuillmorDone($id: String!, $state: String!) { issueUpdate(id: $id, input: { stateId: $state }) { success } }");

namespace {

const QString kDomain = QStringLiteral("Linear");
// Linear answers within this many seconds without a byte, or the call fails.
constexpr double kRequestTimeout = 15;
const QString kNoStateColor = QStringLiteral("#8b94a6");

QString textOf(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

std::optional<QString> optionalTextOf(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// One GraphQL request: the reply's "data" object.
QCoro::Task<QJsonObject> call(QString apiKey, QString document, QJsonObject variables, Client client)
{
    std::unique_ptr<FeedHttp> own;
    FeedHttp *http = client.http;
    if (!http) {
        own = std::make_unique<FeedHttp>();
        http = own.get();
    }
    const QUrl base = client.base.isEmpty() ? FeedHosts::base(FeedHosts::linearAPI) : client.base;
    FeedHttp::Request request;
    request.url = FeedHosts::endpoint(base, QStringLiteral("/graphql"));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", apiKey.toUtf8()}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("query"), document}, {QStringLiteral("variables"), variables}})
                       .toJson(QJsonDocument::Compact);
    request.timeout = kRequestTimeout;
    request.credential = true;
    auto sending = http->send(request);
    const FeedHttp::Reply reply = co_await std::move(sending);

    if (reply.status == 400 || reply.status == 401)
        throw Error(kDomain, reply.status, httpErrorMessage(reply.status));
    QJsonParseError parse{};
    const QJsonDocument json = QJsonDocument::fromJson(reply.body, &parse);
    if (parse.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("JSON"), int(parse.error), QStringLiteral("Linear's answer could not be read: %1.").arg(parse.errorString()));
    if (!json.isObject())
        throw Error(QStringLiteral("URL"), -1017, QStringLiteral("Linear's answer could not be read: not a JSON object."));
    const QJsonObject object = json.object();
    const QJsonArray errors = object.value(QLatin1String("errors")).toArray();
    if (!errors.isEmpty() && errors.first().isObject()) {
        const QJsonValue message = errors.first().toObject().value(QLatin1String("message"));
        if (message.isString())
            throw Error(kDomain, Error::message, message.toString());
    }
    co_return object.value(QLatin1String("data")).toObject();
}

// Every entry an object, or none at all.
QList<QJsonObject> objectsOf(const QJsonValue &value)
{
    QList<QJsonObject> objects;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            return {};
        objects.append(entry.toObject());
    }
    return objects;
}

} // namespace

Error::Error(QString domain, int code, QString description)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

QString httpErrorMessage(int status)
{
    if (status == 401)
        return QStringLiteral("Linear rejected the API key (HTTP 401).");
    return QStringLiteral("Linear rejected the request (HTTP %1).").arg(status);
}

QString describe(const std::exception &error)
{
    if (const auto *linear = dynamic_cast<const Error *>(&error))
        return linear->description();
    if (const auto *transport = dynamic_cast<const HttpTransportError *>(&error))
        return transport->text();
    return QString::fromUtf8(error.what());
}

Issue issueFrom(const QJsonObject &object)
{
    Issue issue;
    issue.id = textOf(object, QLatin1String("id"));
    issue.identifier = textOf(object, QLatin1String("identifier"));
    issue.title = textOf(object, QLatin1String("title"));
    issue.priority = Json::toInt(object.value(QLatin1String("priority"))).value_or(0);
    issue.priorityLabel = textOf(object, QLatin1String("priorityLabel"));
    issue.dueDate = optionalTextOf(object, QLatin1String("dueDate"));
    const QJsonValue state = object.value(QLatin1String("state"));
    issue.stateColor = kNoStateColor;
    if (state.isObject()) {
        const QJsonObject stateObject = state.toObject();
        issue.state = textOf(stateObject, QLatin1String("name"));
        issue.stateType = textOf(stateObject, QLatin1String("type"));
        issue.stateColor = optionalTextOf(stateObject, QLatin1String("color")).value_or(kNoStateColor);
    }
    issue.project = optionalTextOf(object.value(QLatin1String("project")).toObject(), QLatin1String("name"));
    issue.team = textOf(object.value(QLatin1String("team")).toObject(), QLatin1String("key"));
    issue.url = textOf(object, QLatin1String("url"));
    return issue;
}

QList<Issue> sorted(QList<Issue> issues)
{
    const auto rank = [](const Issue &issue) { return issue.priority == 0 ? 5 : issue.priority; };
    std::stable_sort(issues.begin(), issues.end(), [&rank](const Issue &a, const Issue &b) {
        const bool aStarted = a.stateType == QLatin1String("started");
        const bool bStarted = b.stateType == QLatin1String("started");
        if (aStarted != bStarted)
            return aStarted;
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return a.dueDate.value_or(QStringLiteral("9999")) < b.dueDate.value_or(QStringLiteral("9999"));
    });
    return issues;
}

QCoro::Task<Result> fetch(QString apiKey, Client client)
{
    auto calling = call(apiKey, fetchDocument, QJsonObject(), client);
    const QJsonObject data = co_await std::move(calling);
    Result result;
    const QJsonObject viewer = data.value(QLatin1String("viewer")).toObject();
    result.me = textOf(viewer, QLatin1String("name"));
    for (const QJsonObject &object : objectsOf(viewer.value(QLatin1String("assignedIssues")).toObject().value(QLatin1String("nodes"))))
        result.issues.append(issueFrom(object));
    result.issues = sorted(std::move(result.issues));
    co_return result;
}

QCoro::Task<std::optional<QString>> complete(QString apiKey, QString issueId, Client client)
{
    try {
        auto asking = call(apiKey, statesDocument, QJsonObject{{QStringLiteral("id"), issueId}}, client);
        const QJsonObject data = co_await std::move(asking);
        const QList<QJsonObject> nodes = objectsOf(data.value(QLatin1String("issue"))
                                                       .toObject()
                                                       .value(QLatin1String("team"))
                                                       .toObject()
                                                       .value(QLatin1String("states"))
                                                       .toObject()
                                                       .value(QLatin1String("nodes")));
        const auto position = [](const QJsonObject &node) {
            const QJsonValue value = node.value(QLatin1String("position"));
            return value.isDouble() ? value.toDouble() : 0.0;
        };
        // The earlier of equal positions wins: min_element keeps the first smallest.
        const auto first = std::min_element(nodes.begin(), nodes.end(),
                                            [&position](const QJsonObject &a, const QJsonObject &b) { return position(a) < position(b); });
        const std::optional<QString> target = first == nodes.end() ? std::nullopt : optionalTextOf(*first, QLatin1String("id"));
        if (!target)
            throw Error(kDomain, Error::noCompletedState, QStringLiteral("The issue's team has no \"completed\" state."));
        auto updating = call(apiKey, doneDocument, QJsonObject{{QStringLiteral("id"), issueId}, {QStringLiteral("state"), *target}}, client);
        const QJsonObject done = co_await std::move(updating);
        const QJsonValue update = done.value(QLatin1String("issueUpdate"));
        if (!update.isObject() || update.toObject().value(QLatin1String("success")) != QJsonValue(true))
            throw Error(kDomain, Error::notAccepted, QStringLiteral("Linear did not accept the change."));
        co_return std::nullopt;
    } catch (const std::exception &error) {
        co_return describe(error);
    }
}

} // namespace LinearTasks
