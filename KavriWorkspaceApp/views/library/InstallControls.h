#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BusyLabel;
class QMessageBox;
class QPushButton;
class StatusLabel;

// The install, update and remove controls of one item. "Remove…" asks first; while the
// item is busy only "Working on the bar…" shows.
class InstallControls : public QWidget
{
    Q_OBJECT
public:
    struct Values {
        QString name; // in the confirmation's title
        bool installed = false;
        std::optional<QString> updateTo;
        bool busy = false;
        bool canInstall = false;
        bool canRemove = false;
        std::optional<QString> note;
        friend bool operator==(const Values &, const Values &) = default;
    };
    enum class Button { install, update, remove };

    explicit InstallControls(QWidget *parent = nullptr);

    // `install` installs or updates; `remove` runs after the user confirmed the removal.
    void setValues(const Values &values, std::function<void()> install, std::function<void()> remove);
    const Values &values() const { return m_values; }

    // The buttons shown for `values`, in order (none while busy).
    static QList<Button> buttons(const Values &values);
    static QString removalTitle(const QString &name);

    QPushButton *installButton() const { return m_install; }
    QPushButton *updateButton() const { return m_update; }
    QPushButton *removeButton() const { return m_remove; }
    BusyLabel *busyLabel() const { return m_busy; }
    StatusLabel *noteLabel() const { return m_note; }
    // The open removal question; null while none is open.
    QMessageBox *confirmation() const;

    void askToRemove();

private:
    Values m_values;
    std::function<void()> m_installAction;
    std::function<void()> m_removeAction;
    BusyLabel *m_busy;
    QPushButton *m_install;
    QPushButton *m_update;
    QPushButton *m_remove;
    StatusLabel *m_note;
    QPointer<QMessageBox> m_confirmation;
};
