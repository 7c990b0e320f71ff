#include "feeds/status/StatusSettings.h"

#include "core/AppSettings.h"
#include "foundation/CloudStatus.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

StatusSettings::StatusSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_settings(context.settings)
    , m_counter(new Footnote(QString()))
    , m_defaults(new QPushButton(QStringLiteral("Default Set")))
{
    setObjectName(QStringLiteral("statusSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new FormSection(QStringLiteral("Services"));
    for (const CloudStatus::Service &service : CloudStatus::known()) {
        auto *row = new QVBoxLayout;
        row->setSpacing(2);
        auto *flip = new QCheckBox(service.name);
        flip->setObjectName(QStringLiteral("status_") + service.id);
        auto *host = new Footnote(service.host);
        // Under the name, past the box (an indent would push it down as well).
        host->setContentsMargins(flip->style()->pixelMetric(QStyle::PM_IndicatorWidth) + flip->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing), 0, 0, 0);
        row->addWidget(flip);
        row->addWidget(host);
        section->addRow(row);
        m_switches.append(flip);
        connect(flip, &QCheckBox::clicked, this, [this, id = service.id](bool on) {
            m_settings.setStatusServices(CloudStatus::toggled(m_settings.statusServices(), id, on));
        });
    }
    auto *last = new QHBoxLayout;
    m_counter->setObjectName(QStringLiteral("statusCounter"));
    m_defaults->setObjectName(QStringLiteral("statusDefaults"));
    m_defaults->setAutoDefault(false);
    last->addWidget(m_counter);
    last->addStretch(1);
    last->addWidget(m_defaults);
    section->addRow(last);
    connect(m_defaults, &QPushButton::clicked, this, [this] { m_settings.setStatusServices(CloudStatus::defaults()); });
    section->setFooter(QStringLiteral("The bar reads each service's public status page every few minutes while Cloud Status is open. No account "
                                      "needed. Microsoft shows only widespread incidents here; your own tenant's health is in the Microsoft "
                                      "365 admin center."));
    layout->addWidget(section);
    connect(&m_settings, &AppSettings::statusServicesChanged, this, &StatusSettings::showState);
    showState();
}

void StatusSettings::showState()
{
    const QStringList chosen = m_settings.statusServices();
    const QList<CloudStatus::Service> &services = CloudStatus::known();
    for (qsizetype i = 0; i < services.size(); ++i) {
        QCheckBox *flip = m_switches.at(i);
        const bool on = chosen.contains(services.at(i).id);
        flip->setChecked(on);
        flip->setEnabled(on ? chosen.size() != 1 : chosen.size() <= CloudStatus::maxServices - 1);
    }
    m_counter->setText(QString::number(chosen.size()) + QStringLiteral(" of ") + QString::number(CloudStatus::maxServices));
    m_defaults->setEnabled(chosen != CloudStatus::defaults());
}
