#pragma once

#include <QList>
#include <QString>

#include <optional>

// The user's open Linear issues, as the tasks page shows them.
namespace LinearTasks {

// One issue assigned to the user.
struct Issue {
    QString id;          // Linear's unique id
    QString identifier;  // the short key people see ("ENG-12")
    QString title;
    int priority = 0;    // 1 urgent
    QString priorityLabel;
    std::optional<QString> dueDate; // "yyyy-MM-dd"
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

} // namespace LinearTasks
