#pragma once

#include "settings/SettingsPane.h"

#include <QList>
#include <QPointer>

#include <optional>

class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;
class Spinner;

// The Bars tab: the paired bars with the one in use, adding and forgetting a bar, and the
// selected bar's launcher version and modules with a search for them. It shows a State and
// turns the user's presses into requests; the binding does the work.
class BarsSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    static constexpr int height = 420;

    struct Bar {
        QString serial;
        QString name;
        QString address; // the current address, else the last known one
        bool inUse = false;
        friend bool operator==(const Bar &, const Bar &) = default;
    };
    struct State {
        QList<Bar> bars;
        std::optional<QString> selectedName; // the bar in use
        std::optional<QString> launcher;     // its launcher version, when a scan saw it
        QStringList modules;                 // readable types, in list order
        bool isWorking = false;
        friend bool operator==(const State &, const State &) = default;
    };

    explicit BarsSettingsPane(QWidget *parent = nullptr);

    void setState(const State &state);
    const State &state() const { return m_state; }

    static QString modulesText(const QStringList &modules);
    static QString forgetTitle(const std::optional<QString> &name);

    QPushButton *addButton() const { return m_add; }
    QPushButton *forgetButton() const { return m_forget; }
    QPushButton *findButton() const { return m_find; }
    // "This bar": shown only while a bar is selected.
    QWidget *thisBarSection() const { return m_thisBar; }
    QLabel *modulesValue() const { return m_modules; }
    QLabel *launcherValue() const { return m_launcher; }
    QLabel *emptyNote() const { return m_empty; }
    // The row of each bar, in order; its "Use" button is named "use".
    QList<QWidget *> barRows() const { return m_rows; }
    QMessageBox *forgetQuestion() const;

    void askToForget();

Q_SIGNALS:
    void useRequested(const QString &serial);
    void addRequested();
    void forgetConfirmed();
    void findModulesRequested();

private:
    void rebuildRows();
    QWidget *barRow(const Bar &bar);

    State m_state;
    bool m_built = false;
    QVBoxLayout *m_list;
    QLabel *m_empty;
    QList<QWidget *> m_rows;
    QPushButton *m_add;
    QPushButton *m_forget;
    QWidget *m_launcherRow;
    QLabel *m_launcher;
    QLabel *m_modules;
    QPushButton *m_find;
    Spinner *m_spinner;
    QWidget *m_thisBar = nullptr;
    QPointer<QMessageBox> m_question;
};
