#pragma once

#include <QAction>

// The toolbar item that installs every available update one after another: the page's
// primary action. The page passes the count and whether an install runs; the action's
// trigger is the page's to connect.
class UpdateAllButton : public QAction
{
    Q_OBJECT
public:
    struct Look {
        QString title;
        bool enabled = false;
        QString toolTip;
        friend bool operator==(const Look &, const Look &) = default;
    };

    explicit UpdateAllButton(QObject *parent = nullptr);

    // `busy`: an app or companion install runs. `installable`: at least one of the updates
    // can be installed from this build (a build without the companion APKs cannot update
    // a companion app, so a button for those alone could only fail).
    void setCount(int count, bool busy, bool installable = true);
    static Look look(int count, bool busy, bool installable = true);
};
