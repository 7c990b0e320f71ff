/*
 * A toolbar button that reads a State from a caller-supplied callback and shows it as a spinner
 * beside the link text, and that owns a details popover. refresh() calls the callback once and
 * passes the busy flag and the connection state to the child widgets. The popover gets its own
 * callback, which reads the badge's source, so both views draw from one function. A click toggles
 * the popover through setOpen, which places it under the badge before showing it. The popover's
 * two request signals are forwarded as the badge's own.
 */
#include "mainwindow/connect/ConnectionBadge.h"

#include "design/DesignKit.h"
#include "views/labels/Spinner.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kHorizontalInset = 4;
constexpr int kConnectionBadgeVerticalInset = 2;
} // namespace

ConnectionBadge::ConnectionBadge(QWidget *parent)
    : FaceButton(parent)
    , m_spinner(new Spinner(this))
    , m_text(new ConnectionText(this))
    , m_details(new ConnectionDetails(this))
{
    setObjectName(QStringLiteral("connectionBadge"));
    setToolTip(QStringLiteral("Connection to the bar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kHorizontalInset, kConnectionBadgeVerticalInset, kHorizontalInset, kConnectionBadgeVerticalInset);
    layout->setSpacing(Spacing::compact);
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
    // The text ignores the mouse, so a press on the word reaches the button beneath it.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);

    // A popover: it closes on a click elsewhere, and the click that closes it must not
    // reach the badge again and reopen it.
    m_details->setWindowFlags(Qt::Popup);
    m_details->setAttribute(Qt::WA_NoMouseReplay);
    m_details->setFrameShape(QFrame::StyledPanel);
    // The lambda reads m_source at each call rather than capturing its value, so a later setSource
    // also reaches the popover; with no source it gets a default State.
    m_details->setSource([this] { return m_source ? m_source().details : ConnectionDetails::State{}; });
    connect(m_details, &ConnectionDetails::openOverviewRequested, this, &ConnectionBadge::openOverviewRequested);
    connect(m_details, &ConnectionDetails::reconnectRequested, this, &ConnectionBadge::reconnectRequested);
    connect(this, &QAbstractButton::clicked, this, [this] { setOpen(!isOpen()); });
    refresh();
}

void ConnectionBadge::setSource(Source source)
{
    m_source = std::move(source);
    refresh();
}

void ConnectionBadge::refresh()
{
    const State s = m_source ? m_source() : State{};
    // The scan shows as a spinner beside the word; the word itself stays the link's.
    m_spinner->setVisible(s.busy);
    m_text->setState(s.details.connection);
    setAccessibleName(ConnectionText::text(s.details.connection));
    // Only an open popover is refreshed here; a closed one is refreshed in setOpen just before it
    // shows.
    if (isOpen())
        m_details->refresh();
}

bool ConnectionBadge::isOpen() const
{
    return m_details->isVisible();
}

void ConnectionBadge::setOpen(bool open)
{
    // This keeps an open popover from being moved again and skips hiding one that is already
    // hidden.
    if (open == isOpen())
        return;
    if (!open) {
        m_details->hide();
        return;
    }
    m_details->refresh();
    // The refresh and adjustSize come first, so the size used for centring below matches the rows
    // that will show.
    m_details->adjustSize();
    // Anchored under the badge, kept on its screen.
    QPoint at = mapToGlobal(QPoint(width() / 2 - m_details->width() / 2, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Only x is clamped, to the screen's available area. With the area from 0 to 1919 and a
        // popover 300 wide, x stays within 0..1619. qMax keeps the upper bound at the left edge
        // when the popover is wider than the area.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - m_details->width())));
    }
    m_details->move(at);
    m_details->show();
}
