#include "cube/pages/CalendarPicker.h"

#include "core/AppSettings.h"
#include "design/DesignKit.h"
#include "views/labels/StatusLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kCalendarDotSide = 10;

QPixmap calendarPickerDot(const std::array<double, 3> &rgb, qreal ratio)
{
    QPixmap dot(QSize(kCalendarDotSide, kCalendarDotSide) * ratio);
    dot.setDevicePixelRatio(ratio);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2])));
    painter.drawEllipse(QRectF(0, 0, kCalendarDotSide, kCalendarDotSide));
    return dot;
}

} // namespace

CalendarPicker::CalendarPicker(AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("calendarPicker"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // A choice changed elsewhere (another window, a reset) shows here at once.
    connect(&m_settings, &AppSettings::calendarIDsChanged, this, &CalendarPicker::rebuild);
    rebuild();
}

CalendarPicker::~CalendarPicker() = default;

QString CalendarPicker::summary(const QStringList &chosen)
{
    if (chosen.isEmpty())
        return QStringLiteral("All calendars are shown. Tick some to limit the card.");
    return QLocale().toString(chosen.size()) + QStringLiteral(" selected.");
}

void CalendarPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void CalendarPicker::refresh()
{
    m_auth = CalendarSource::authorization();
    m_cals = CalendarSource::calendars();
    rebuild();
}

void CalendarPicker::clearContents()
{
    if (m_contents) {
        m_contents->hide();
        m_contents->deleteLater();
    }
    m_contents = nullptr;
    m_summary = nullptr;
    m_boxes.clear();
    m_showAll = nullptr;
    m_access = nullptr;
    m_ask = nullptr;
    m_empty = nullptr;
}

void CalendarPicker::rebuild()
{
    clearContents();
    m_contents = new QWidget(this);
    auto *stack = new QVBoxLayout(m_contents);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(DesignKit::Spacing::compact);
    m_layout->addWidget(m_contents);

    if (m_auth != CalAuth::authorized) {
        m_access = new StatusLabel(QStringLiteral("Calendar access is off for Quillmor. Allow it with “Ask for Access”: "
                                                  "choose a calendar folder or .ics file."),
                                   StatusKind::attention, m_contents);
        stack->addWidget(m_access);
        m_ask = new QPushButton(QStringLiteral("Ask for Access"), m_contents);
        m_ask->setEnabled(!m_asking);
        connect(m_ask, &QPushButton::clicked, this, [this] { askForAccess(); });
        stack->addWidget(m_ask, 0, Qt::AlignLeft);
        return;
    }
    if (m_cals.isEmpty()) {
        m_empty = new QLabel(QStringLiteral("No calendars found."), m_contents);
        DesignKit::style(m_empty, DesignKit::ColorRole::secondaryLabel);
        stack->addWidget(m_empty);
        return;
    }

    const QStringList chosen = m_settings.calendarIDs();
    m_summary = new QLabel(summary(chosen), m_contents);
    m_summary->setObjectName(QStringLiteral("calendarSummary"));
    DesignKit::style(m_summary, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    stack->addWidget(m_summary);
    const qreal ratio = devicePixelRatioF();
    for (const CalendarSource::CalInfo &calendar : std::as_const(m_cals)) {
        auto *row = new QWidget(m_contents);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(DesignKit::Spacing::compact);
        auto *box = new QCheckBox(row);
        box->setObjectName(calendar.id);
        box->setAccessibleName(calendar.title);
        box->setChecked(chosen.contains(calendar.id));
        line->addWidget(box, 0, Qt::AlignVCenter);
        auto *dot = new QLabel(row);
        dot->setPixmap(calendarPickerDot(calendar.rgb, ratio));
        line->addWidget(dot, 0, Qt::AlignVCenter);
        // Titles and account names come from the calendar files: plain text only.
        auto *title = new QLabel(calendar.title, row);
        title->setTextFormat(Qt::PlainText);
        title->setBuddy(box);
        line->addWidget(title, 0, Qt::AlignVCenter);
        auto *source = new QLabel(calendar.source, row);
        source->setTextFormat(Qt::PlainText);
        DesignKit::style(source, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
        line->addWidget(source, 0, Qt::AlignVCenter);
        line->addStretch(1);
        const QString id = calendar.id;
        // Written on a click only: rebuilding sets the boxes without writing anything.
        connect(box, &QCheckBox::clicked, this, [this, id](bool ticked) { setTicked(id, ticked); });
        stack->addWidget(row);
        m_boxes.append(box);
    }
    if (!chosen.isEmpty()) {
        m_showAll = new QPushButton(QStringLiteral("Show All"), m_contents);
        connect(m_showAll, &QPushButton::clicked, this, [this] { m_settings.setCalendarIDs({}); });
        stack->addWidget(m_showAll, 0, Qt::AlignLeft);
    }
}

void CalendarPicker::setTicked(const QString &id, bool ticked)
{
    QStringList chosen = m_settings.calendarIDs();
    if (ticked)
        chosen.append(id);
    else
        chosen.removeAll(id);
    // The setter saves the settings file.
    m_settings.setCalendarIDs(chosen);
}

QCoro::Task<> CalendarPicker::askForAccess()
{
    if (m_asking)
        co_return;
    QPointer<CalendarPicker> self(this);
    m_asking = true;
    if (m_ask)
        m_ask->setEnabled(false);
    auto asking = CalendarSource::requestAccess(this);
    co_await std::move(asking); // refused or granted, the refresh shows which
    if (!self)
        co_return;
    m_asking = false;
    refresh();
}
