#include "settings/LocationSummaryRow.h"

#include "design/DesignKit.h"
#include "window/SettingsWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace Spacing = DesignKit::Spacing;

namespace {
// The summary keeps the whole text (text(), the tooltip) but may be narrower than it: it is
// then drawn cut short at its end, so a long city name never pushes the button away.
class SummaryLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignTrailing | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};
} // namespace

LocationSummaryRow::LocationSummaryRow(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(QStringLiteral("Location"), this))
    , m_summary(new SummaryLabel(this))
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
    setLocation({});
}

void LocationSummaryRow::setLocation(const Location &location)
{
    m_summary->setText(summary(location));
    m_summary->setToolTip(m_summary->text());
}

QString LocationSummaryRow::summary(const Location &location)
{
    if (!location.manual)
        return QStringLiteral("Same as this computer");
    if (!location.manualCity.isEmpty())
        return location.manualCity;
    return location.manualLat + QStringLiteral(", ") + location.manualLon;
}
