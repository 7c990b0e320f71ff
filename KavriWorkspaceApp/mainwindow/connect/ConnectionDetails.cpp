/*
 * A popover panel that draws a State pulled from a callback: a headline, the link text, a grid of
 * traffic rows, the last status line and two buttons. refresh() is the only rendering path. It
 * runs on setSource, on each show, and from a 5-second timer that runs only between showEvent and
 * hideEvent, so ages such as "12 s ago" advance while the panel is open. Each row is a label/value
 * pair built once by addRow and shown or hidden by showRow on each refresh. The buttons only emit
 * signals.
 */
#include "mainwindow/connect/ConnectionDetails.h"

#include "design/DesignKit.h"
#include "foundation/Timing.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kConnectionDetailsWidth = 300;
constexpr int kTrafficRowSpacing = 4;
constexpr int kActivitySpacing = 2;
// The traffic block ages in steps of this while the popover shows.
constexpr double kRefreshSeconds = 5;
// Up to this many seconds an age is counted in seconds, from there on in minutes.
constexpr qint64 kSecondsUpTo = 119;
} // namespace

QString ConnectionDetails::ago(const QDateTime &date)
{
    return ago(date, Timing::now());
}

QString ConnectionDetails::ago(const QDateTime &date, const QDateTime &now)
{
    // Whole seconds, the fraction dropped; a moment in the future counts as now.
    const qint64 seconds = qMax<qint64>(0, date.msecsTo(now) / 1000);
    // With the limit at 119, an age of 119 s gives "119 s ago" and 120 s gives "2 min ago". 179 s
    // still gives "2 min ago", because minutes are truncated.
    if (seconds <= kSecondsUpTo)
        return QString::number(seconds) + QStringLiteral(" s ago");
    return QString::number(seconds / 60) + QStringLiteral(" min ago");
}

ConnectionDetails::ConnectionDetails(QWidget *parent)
    : QFrame(parent)
    , m_headline(new QLabel(this))
    , m_connection(new ConnectionText(this))
    , m_traffic(new QWidget(this))
    , m_statusLine(new QLabel(this))
    , m_openOverview(new QPushButton(QStringLiteral("Open Overview"), this))
    , m_reconnect(new QPushButton(QStringLiteral("Reconnect"), this))
{
    setObjectName(QStringLiteral("connectionDetails"));
    // The width is fixed, so only the height changes with the rows shown.
    setFixedWidth(kConnectionDetailsWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Spacing::wide, Spacing::wide, Spacing::wide, Spacing::wide);
    layout->setSpacing(Spacing::relaxed);

    m_headline->setTextFormat(Qt::PlainText);
    DesignKit::style(m_headline, DesignKit::FontRole::headline);
    layout->addWidget(m_headline);
    layout->addWidget(m_connection);

    auto *grid = new QGridLayout(m_traffic);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(kTrafficRowSpacing);
    // The label column takes the spare width, which pushes the right-aligned values to the right
    // edge.
    grid->setColumnStretch(0, 1);
    // addRow reads m_traffic's layout, so the grid must exist before these rows are added.
    m_address = addRow(QStringLiteral("Address"));
    m_requests = addRow(QStringLiteral("Requests answered"));
    m_lastRequest = addRow(QStringLiteral("Last request"));
    layout->addWidget(m_traffic);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *activity = new QVBoxLayout;
    activity->setSpacing(kActivitySpacing);
    auto *caption = new QLabel(QStringLiteral("Last activity"), this);
    DesignKit::style(caption, DesignKit::FontRole::caption, DesignKit::ColorRole::secondaryLabel);
    activity->addWidget(caption);
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setWordWrap(true);
    // The status text can be selected, so the user can copy a message.
    m_statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    DesignKit::style(m_statusLine, DesignKit::FontRole::callout);
    activity->addWidget(m_statusLine);
    layout->addLayout(activity);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_openOverview);
    buttons->addWidget(m_reconnect);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(m_openOverview, &QPushButton::clicked, this, &ConnectionDetails::openOverviewRequested);
    connect(m_reconnect, &QPushButton::clicked, this, &ConnectionDetails::reconnectRequested);
    // The timer is only configured here; showEvent starts it and hideEvent stops it.
    m_ticker.setInterval(Timing::msecs(kRefreshSeconds));
    connect(&m_ticker, &QTimer::timeout, this, &ConnectionDetails::refresh);
    // This runs before any source is set, so the panel starts in the default state with no bar
    // selected.
    refresh();
}

ConnectionDetails::Row ConnectionDetails::addRow(const QString &label)
{
    // This cast relies on m_traffic's layout being the QGridLayout created in the constructor.
    auto *grid = static_cast<QGridLayout *>(m_traffic->layout());
    const int row = grid->rowCount();
    Row r{new QLabel(label, m_traffic), new QLabel(m_traffic)};
    r.value->setTextFormat(Qt::PlainText);
    r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r.value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    DesignKit::style(r.label, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    DesignKit::style(r.value, DesignKit::FontRole::callout);
    grid->addWidget(r.label, row, 0);
    grid->addWidget(r.value, row, 1);
    return r;
}

void ConnectionDetails::showRow(const Row &row, bool shown, const QString &value)
{
    row.label->setVisible(shown);
    row.value->setVisible(shown);
    // A hidden row also has its value cleared, so an old address or count does not stay in the
    // label.
    row.value->setText(shown ? value : QString());
}

QLabel *ConnectionDetails::value(const QString &row) const
{
    for (const Row &r : {m_address, m_requests, m_lastRequest}) {
        // Rows are matched by their label text, so the argument must equal one of the three labels
        // exactly; any other string returns null.
        if (r.label->text() == row)
            return r.label->isVisibleTo(this) ? r.value : nullptr;
    }
    return nullptr;
}

void ConnectionDetails::setSource(Source source)
{
    m_source = std::move(source);
    refresh();
}

void ConnectionDetails::refresh()
{
    const State s = m_source ? m_source() : State{};
    // When no bar name is present, a fixed placeholder headline is shown.
    m_headline->setText(s.barName.value_or(QStringLiteral("No DiveVez")));
    m_connection->setState(s.connection);
    const bool selected = s.barName.has_value();
    const bool connected = s.connection.link == ConnectionText::Link::connected;
    showRow(m_address, selected, s.address);
    // Traffic counts only while the link is up, even when requests were answered before.
    showRow(m_requests, connected, QString::number(s.pushCount));
    // The age text is built only when a timestamp exists; otherwise the value is empty.
    showRow(m_lastRequest, connected && s.lastPushAt.has_value(), s.lastPushAt ? ago(*s.lastPushAt) : QString());
    // The traffic block hides only when no bar is selected and the link is not connected.
    m_traffic->setVisible(selected || connected);
    m_statusLine->setText(s.statusLine);
    // Reconnect is offered only for a selected bar whose link is stopped.
    m_reconnect->setVisible(selected && s.connection.link == ConnectionText::Link::stopped);
    // The width is fixed; the height follows the rows shown.
    if (isWindow() && isVisible())
        adjustSize();
}

void ConnectionDetails::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Refreshing on show means the popover never opens with old ages; the ticker then keeps them
    // current.
    refresh();
    m_ticker.start();
}

void ConnectionDetails::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // With the ticker stopped, a closed panel makes no calls to the source.
    m_ticker.stop();
}
