/*
 * Shows the on/off control of one firmware app: a busy label, a "Turn Off…" button, a "Turn On"
 * button and an optional note below them. setValues stores the state and the callback, then picks
 * which of the three widgets shows. "Turn On" calls the callback with true at once. "Turn Off…"
 * first opens a confirmation box, and that box calls the callback with false.
 */
#include "views/library/FirmwareControls.h"

#include "views/Confirmation.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/StatusLabel.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

FirmwareControls::FirmwareControls(QWidget *parent)
    : QWidget(parent)
    , m_busy(new BusyLabel(QStringLiteral("Working on the bar…"), this))
    , m_off(new QPushButton(QStringLiteral("Turn Off…"), this))
    , m_on(new QPushButton(QStringLiteral("Turn On"), this))
    , m_note(new StatusLabel(QString(), StatusKind::info, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->addWidget(m_busy);
    row->addWidget(m_off);
    row->addWidget(m_on);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(m_note);
    m_off->setObjectName(QStringLiteral("turnOff"));
    m_on->setObjectName(QStringLiteral("turnOn"));
    connect(m_off, &QPushButton::clicked, this, &FirmwareControls::askToTurnOff);
    connect(m_on, &QPushButton::clicked, this, [this] {
        if (m_set)
            m_set(true);
    });
    // Applies default Values with no callback. Until the first real setValues, "Turn Off…" shows
    // because isOn defaults to true, and clicking it has no effect.
    setValues({}, {});
}

QString FirmwareControls::turnOffTitle(const QString &name)
{
    return QStringLiteral("Turn off ") + name + QStringLiteral("?");
}

void FirmwareControls::setValues(const Values &values, std::function<void(bool)> set)
{
    m_values = values;
    m_set = std::move(set);
    m_busy->setVisible(values.busy);
    // Exactly one of the three widgets shows: busy hides both buttons, and otherwise isOn picks
    // the off or the on button.
    m_off->setVisible(!values.busy && values.isOn);
    m_on->setVisible(!values.busy && !values.isOn);
    m_off->setEnabled(!values.disabled);
    m_on->setEnabled(!values.disabled);
    m_note->setText(values.note.value_or(QString()));
    // The note hides only when it is absent. A note that is present but empty still shows its
    // empty label.
    m_note->setVisible(values.note.has_value());
}

void FirmwareControls::askToTurnOff()
{
    // The QPointer stays non-null while a box is open, so repeated clicks never stack a second
    // confirmation.
    if (m_confirmation)
        return;
    // Copies the callback so the box acts on the app it was asked about, even if setValues
    // replaces m_set while the box is open.
    std::function<void(bool)> set = m_set;
    m_confirmation = Confirmation::ask(this,
                                       {turnOffTitle(m_values.name),
                                        QStringLiteral("It disappears from the bar and does not run until you turn it on again here."),
                                        QStringLiteral("Turn Off")},
                                       [set] {
                                           if (set)
                                               set(false);
                                       });
}

QMessageBox *FirmwareControls::confirmation() const
{
    return m_confirmation;
}
