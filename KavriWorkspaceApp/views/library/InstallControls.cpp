/*
 * Shows the install, update and remove controls of one item, plus a busy label and an optional
 * note. buttons() decides from Values which buttons show, and setValues applies that choice and
 * stores the Values and both callbacks. Install and Update both run the install callback straight
 * away. "Remove…" opens a confirmation that runs a copy of the remove callback once the user
 * agrees. m_confirmation tracks the open box so that only one is open at a time.
 */
#include "views/library/InstallControls.h"

#include "views/AccentFillButtonStyle.h"
#include "views/Confirmation.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/StatusLabel.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kInstallRowSpacing = 10;
constexpr int kInstallColumnSpacing = 6;
} // namespace

InstallControls::InstallControls(QWidget *parent)
    : QWidget(parent)
    , m_busy(new BusyLabel(QStringLiteral("Working on the bar…"), this))
    , m_install(new QPushButton(QStringLiteral("Install"), this))
    , m_update(new QPushButton(this))
    , m_remove(new QPushButton(QStringLiteral("Remove…"), this))
    , m_note(new StatusLabel(QString(), StatusKind::info, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kInstallColumnSpacing);
    auto *row = new QHBoxLayout;
    row->setSpacing(kInstallRowSpacing);
    row->addWidget(m_busy);
    row->addWidget(m_install);
    row->addWidget(m_update);
    row->addWidget(m_remove);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(m_note);
    // Install and Update get the accent fill; Remove stays a plain button.
    AccentFillButtonStyle::apply(m_install);
    AccentFillButtonStyle::apply(m_update);
    m_install->setObjectName(QStringLiteral("install"));
    m_update->setObjectName(QStringLiteral("update"));
    m_remove->setObjectName(QStringLiteral("remove"));
    connect(m_install, &QPushButton::clicked, this, [this] {
        if (m_installAction)
            m_installAction();
    });
    // Update runs the same callback as Install, so one action both installs and updates.
    connect(m_update, &QPushButton::clicked, this, [this] {
        if (m_installAction)
            m_installAction();
    });
    connect(m_remove, &QPushButton::clicked, this, &InstallControls::askToRemove);
    // Starts from default Values (not installed, not busy), so Install shows but is disabled
    // because canInstall is false.
    setValues({}, {}, {});
}

// Busy wins over everything. After that, a missing install shows only Install, whatever updateTo
// and canRemove say. For example, installed with updateTo "2.1" and canRemove gives {update,
// remove}; installed with neither gives an empty list and no buttons.
QList<InstallControls::Button> InstallControls::buttons(const Values &values)
{
    if (values.busy)
        return {};
    if (!values.installed)
        return {Button::install};
    QList<Button> shown;
    if (values.updateTo)
        shown << Button::update;
    if (values.canRemove)
        shown << Button::remove;
    return shown;
}

QString InstallControls::removalTitle(const QString &name)
{
    return QStringLiteral("Remove ") + name + QStringLiteral(" from the bar?");
}

void InstallControls::setValues(const Values &values, std::function<void()> install, std::function<void()> remove)
{
    m_values = values;
    m_installAction = std::move(install);
    m_removeAction = std::move(remove);
    const QList<Button> shown = buttons(values);
    m_busy->setVisible(values.busy);
    m_install->setVisible(shown.contains(Button::install));
    // Enabled state is set whether or not the button shows. canInstall gates both Install and
    // Update, and Remove is never disabled here.
    m_install->setEnabled(values.canInstall);
    m_update->setVisible(shown.contains(Button::update));
    // The label is set even while hidden. With no updateTo it reads just "Update to ", but
    // buttons() hides Update in that case.
    m_update->setText(QStringLiteral("Update to ") + values.updateTo.value_or(QString()));
    m_update->setEnabled(values.canInstall);
    m_remove->setVisible(shown.contains(Button::remove));
    m_note->setText(values.note.value_or(QString()));
    m_note->setVisible(values.note.has_value());
}

void InstallControls::askToRemove()
{
    // While a removal question is open, another click on "Remove…" is ignored.
    if (m_confirmation)
        return;
    // The question acts on the item it was asked for, whatever the pane shows by then.
    std::function<void()> remove = m_removeAction;
    m_confirmation = Confirmation::ask(this,
                                       {removalTitle(m_values.name),
                                        QStringLiteral("The app is uninstalled from the bar. You can install it again later."),
                                        QStringLiteral("Remove")},
                                       [remove] {
                                           if (remove)
                                               remove();
                                       });
}

QMessageBox *InstallControls::confirmation() const
{
    return m_confirmation;
}
