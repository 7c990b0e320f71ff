#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class FeedHttp;

// The user's open Linear issues, as the tasks page shows them, and marking one done: Linear's
// GraphQL API read with the user's personal API key. Holds no state; main thread only.
namespace LinearTasks {

// One issue assigned to the user.
struct Issue {
    QString id;          // Linear's unique id
    QString identifier;  // the short key people see ("ENG-12")
    QString title;
    int priority = 0;    // 1 urgent … 4 low; 0 none
    QString priorityLabel;
    std::optional<QString> dueDate; // "yyyy-MM-dd", as Linear sends it
    QString state;       // the state's name
    QString stateType;
    QString stateColor;
    std::optional<QString> project;
    QString team;        // the team's key
    QString url;
    friend bool operator==(const Issue &, const Issue &) = default;
};

// The viewer and their open issues.
struct Result {
    QString me;
    QList<Issue> issues;
    friend bool operator==(const Result &, const Result &) = default;
};

// A failure of a call, with the sentence the user sees. Linear's own refusals have the domain
// "Linear" and the codes below (or the HTTP status, 400 or 401); an answer that cannot be read
// has the domain "JSON" (not JSON at all) or "URL" (JSON, but not an object).
class Error : public std::exception
{
public:
    enum Code { message = 1, noCompletedState = 2, notAccepted = 3 };

    Error(QString domain, int code, QString description);

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_domain;
    int m_code;
    QString m_description;
    QByteArray m_what;
};

// Where Linear is asked and through what; the defaults are the real service and a client of
// the call's own.
struct Client {
    QUrl base;               // empty: FeedHosts' Linear address
    FeedHttp *http = nullptr; // null: a client made for the call
};

// The three documents, character for character.
extern const QString fetchDocument;
extern const QString statesDocument;
extern const QString doneDocument;

// The viewer's name and open issues (at most 50) in display order. Throws Error, or the
// transport's error when no answer came.
QCoro::Task<Result> fetch(QString apiKey, Client client = {});
// Moves the issue `issueId` to its team's first completed state: none on success, else the
// failure's sentence.
QCoro::Task<std::optional<QString>> complete(QString apiKey, QString issueId, Client client = {});
// Started first, then by priority (none last), then by due date (undated last); stable.
QList<Issue> sorted(QList<Issue> issues);
// "Linear rejected the API key (HTTP 401)." or "Linear rejected the request (HTTP <status>).".
QString httpErrorMessage(int status);

// One issue object as Linear sends it.
Issue issueFrom(const QJsonObject &object);
// The sentence of any failure of a call (its description, the transport's text, …).
QString describe(const std::exception &error);

} // namespace LinearTasks
