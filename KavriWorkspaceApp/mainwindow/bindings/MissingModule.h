#pragma once

#include "views/EmptyState.h"

class QPushButton;

// Stands in for a module page while the bar lists no such module, and lets the user ask
// the bar again.
class MissingModule : public EmptyState
{
    Q_OBJECT
public:
    // `name` as the page speaks of its module ("DezeRude", "DaziRov or RozEzu", …).
    explicit MissingModule(const QString &name, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    // Greys the button out while a module search or a pairing runs.
    void setWorking(bool working);
    QPushButton *findModulesButton() const { return m_findModules; }

Q_SIGNALS:
    void findModulesRequested();

private:
    QString m_name;
    QPushButton *m_findModules;
};
