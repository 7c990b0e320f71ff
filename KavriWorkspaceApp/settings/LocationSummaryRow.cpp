/*
 * Lays out a plain-text "Location" label, a stretch, a one-line summary of the stored location and
 * a Change… button in one row. The button opens the settings window on the location tab. The owner
 * pushes the settings through setLocation, and summary turns them into text.
 */
#include "settings/LocationSummaryRow.h"

#include "design/DesignKit.h"
#include "window/SettingsWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace Spacing = DesignKit::Spacing;

namespace {
}

LocationSummaryRow::LocationSummaryRow(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(QStringLiteral("Location"), this))
    , m_summary(new QLabel(this))
    , m_change(new QPushButton(QStringLiteral("Change…"), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing::regular);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_summary, 0, Qt::AlignVCenter);
    row->addWidget(m_change, 0, Qt::AlignVCenter);

    m_label->setTextFormat(Qt::PlainText);
    m_summary->setTextFormat(Qt::PlainText);
    DesignKit::style(m_summary, DesignKit::ColorRole::secondaryLabel);
    connect(m_change, &QPushButton::clicked, this, [] { SettingsWindow::open(SettingsTab::location); });
    // A default Location has manual false, so the row reads "Same as this computer" until the
    // owner supplies real values.
    setLocation({});
}

void LocationSummaryRow::setLocation(const Location &location)
{
    m_summary->setText(summary(location));
}

// Auto mode always reads "Same as this computer". In manual mode the city wins when it is
// non-empty; otherwise lat "52.37" and lon "4.90" give "52.37, 4.90".
QString LocationSummaryRow::summary(const Location &location)
{
    if (!location.manual)
        return QStringLiteral("Same as this computer");
    if (!location.manualCity.isEmpty())
        return location.manualCity;
    return location.manualLat + QStringLiteral(", ") + location.manualLon;
}
