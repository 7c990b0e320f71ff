/*
 * Keeps a checkbox in step with a LoginItem's status. Each toggle asks the item to register or
 * unregister, and the row then rereads the status instead of trusting the click, so a refused
 * change snaps the box back and shows the reason below it.
 */
#include "views/rows/LaunchAtLoginRow.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

LaunchAtLoginRow::LaunchAtLoginRow(LoginItem item, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_status(m_item.status())
    , m_toggle(new QCheckBox(QStringLiteral("Open Quillmor when you log in"), this))
    , m_errorLabel(new QLabel(this))
{
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toggle);
    layout->addWidget(m_errorLabel);
    connect(m_toggle, &QCheckBox::toggled, this, &LaunchAtLoginRow::set);
    showStatus();
}

void LaunchAtLoginRow::set(bool on)
{
    // Each attempt clears the last refusal, so a later success hides the label.
    m_error.clear();
    QString reason;
    const bool ok = on ? m_item.registerItem(&reason) : m_item.unregisterItem(&reason);
    if (!ok)
        m_error = QStringLiteral("The desktop did not accept that: ") + reason;
    m_status = m_item.status();
    showStatus();
}

bool LaunchAtLoginRow::isOn() const
{
    return m_status == LoginItem::Status::enabled || m_status == LoginItem::Status::requiresApproval;
}

void LaunchAtLoginRow::showStatus()
{
    // Setting the box would otherwise emit toggled and re-enter set.
    const QSignalBlocker quiet(m_toggle);
    m_toggle->setChecked(isOn());
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}
