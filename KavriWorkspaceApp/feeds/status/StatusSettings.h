#pragma once

#include "feeds/PaneContext.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

// The Cloud Status page's settings: which of the known services the bar shows, at least one
// and at most twelve. Every row follows the settings' choice; a flip or "Default Set" stores
// the new choice at once.
class StatusSettings : public QWidget
{
    Q_OBJECT
public:
    explicit StatusSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new StatusSettings(context); }

    // The widgets, for tests: one switch per known service, in table order.
    const QList<QCheckBox *> &switches() const { return m_switches; }
    QLabel *counter() const { return m_counter; }
    QPushButton *defaultButton() const { return m_defaults; }

private:
    void showState();

    AppSettings &m_settings;
    QList<QCheckBox *> m_switches;
    QLabel *m_counter;
    QPushButton *m_defaults;
};
