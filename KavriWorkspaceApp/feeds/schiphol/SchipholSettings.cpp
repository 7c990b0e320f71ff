#include "feeds/schiphol/SchipholSettings.h"

#include "feeds/FeedHosts.h"
#include "feeds/StatusTick.h"
#include "feeds/schiphol/SchipholFeed.h"
#include "foundation/Timing.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/rows/CredentialRow.h"
#include "views/labels/StatusLabel.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

SchipholSettings::SchipholSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
    , m_id(context.secret ? context.secret(SchipholFeed::idName).trimmed() : QString())
    , m_key(context.secret ? context.secret(SchipholFeed::keyName).trimmed() : QString())
    , m_traffic(new StatusLabel(QString(), StatusKind::info))
    , m_details(new DetailsDisclosure(QStringLiteral("Details")))
    , m_timetable(new FormSection(QStringLiteral("Timetable (optional)")))
    , m_board(new StatusLabel(QString(), StatusKind::info))
    , m_portal(new QLabel)
{
    setObjectName(QStringLiteral("schipholSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *traffic = new FormSection(QStringLiteral("Runways and traffic"));
    m_traffic->setObjectName(QStringLiteral("schipholTraffic"));
    traffic->addRow(m_traffic);
    m_details->addParagraph(QStringLiteral("Aircraft positions from ") + SchipholFeed::aircraftLabel
                            + QStringLiteral(" (open ADS-B data, no key), within 20 NM of Schiphol: every 10 s while the page is open on "
                                             "the bar, every 30 s while the app is only installed. Flight numbers and towns come from ")
                            + SchipholFeed::routesLabel
                            + QStringLiteral(". Runways in use are worked out from where the aircraft fly: low and descending on the "
                                             "extended centre line is landing; climbing past the runway is taking off."));
    traffic->addRow(m_details);
    traffic->setFooter(QStringLiteral("Works without a key."));
    layout->addWidget(traffic);

    const auto binding = [this](const QString &name, QString &held) {
        return CredentialBinding{[&held] { return held; }, [this, name, &held](const QString &value) { save(name, held, value); }};
    };
    m_idRow = new CredentialRow(QStringLiteral("Client ID"), binding(SchipholFeed::idName, m_id));
    m_idRow->setObjectName(QStringLiteral("schipholId"));
    m_idRow->setSecret(false);
    m_idRow->setPrompt(QStringLiteral("Client ID or app_id"));
    m_idRow->setOptional(true);
    m_timetable->addRow(m_idRow);
    m_keyRow = new CredentialRow(QStringLiteral("Client secret"), binding(SchipholFeed::keyName, m_key));
    m_keyRow->setObjectName(QStringLiteral("schipholKey"));
    m_keyRow->setSecret(true);
    m_keyRow->setPrompt(QStringLiteral("Client secret or app_key"));
    m_keyRow->setOptional(true);
    m_timetable->addRow(m_keyRow);
    m_board->setObjectName(QStringLiteral("schipholBoard"));
    m_timetable->addRow(m_board);
    m_portal->setObjectName(QStringLiteral("schipholPortal"));
    m_portal->setTextFormat(Qt::RichText);
    m_portal->setOpenExternalLinks(true);
    showPortalLink();
    m_timetable->addRow(m_portal);
    m_timetable->setFooter(QStringLiteral("A free Public Flight API application. ")
                           + (context.secretsInFiles ? QStringLiteral("Kept in a private file on this computer")
                                                     : QStringLiteral("Kept in this computer's keyring"))
                           + QStringLiteral(" and sent only to Schiphol."));
    layout->addWidget(m_timetable);
    layout->addStretch();

    if (m_feed)
        connect(m_feed, &Feed::changed, this, &SchipholSettings::showState);
    m_tick = new StatusTick(this, [this] { showState(); }, redrawSeconds);
    showState();
}

SchipholFeed *SchipholSettings::feed() const
{
    return qobject_cast<SchipholFeed *>(m_feed.data());
}

QString SchipholSettings::liveLine(qint64 aircraft, qint64 secondsAgo)
{
    return QStringLiteral("Live · ") + QString::number(aircraft) + QStringLiteral(" aircraft around the field · ")
           + QString::number(secondsAgo) + QStringLiteral(" s ago");
}

QString SchipholSettings::timetableLine(qint64 flights)
{
    return QStringLiteral("Timetable · ") + QString::number(flights) + QStringLiteral(" flights");
}

void SchipholSettings::save(const QString &name, QString &held, const QString &value)
{
    held = value.trimmed();
    if (m_context.setSecret)
        m_context.setSecret(name, held);
    if (SchipholFeed *schiphol = feed())
        schiphol->credentialsDidChange();
    showState();
}

void SchipholSettings::showState()
{
    const SchipholFeed *schiphol = feed();
    const std::optional<QString> trafficError = schiphol ? schiphol->trafficError() : std::nullopt;
    const QDateTime lastFetch = schiphol ? schiphol->lastFetch() : QDateTime();
    if (trafficError) {
        m_traffic->setKind(StatusKind::failed);
        m_traffic->setText(*trafficError);
    } else if (!lastFetch.isValid()) {
        m_traffic->setKind(StatusKind::info);
        m_traffic->setText(QStringLiteral("Starts while Schiphol is on the bar."));
    } else {
        m_traffic->setKind(StatusKind::ok);
        m_traffic->setText(liveLine(schiphol->aircraftCount(), lastFetch.msecsTo(Timing::now()) / 1000));
    }

    const std::optional<QString> boardError = schiphol ? schiphol->boardError() : std::nullopt;
    const QDateTime boardAt = schiphol ? schiphol->boardAt() : QDateTime();
    const CredentialStatus mark = boardError ? CredentialStatus::failed : boardAt.isValid() ? CredentialStatus::working : CredentialStatus::unchecked;
    for (CredentialRow *row : {m_idRow, m_keyRow}) {
        row->refresh();
        row->setStatus(mark);
    }
    if (m_id.isEmpty() || m_key.isEmpty()) {
        m_board->setKind(StatusKind::info);
        m_board->setText(QStringLiteral("No key: runways and traffic only."));
    } else if (boardError) {
        m_board->setKind(StatusKind::failed);
        m_board->setText(*boardError);
    } else if (!boardAt.isValid()) {
        m_board->setKind(StatusKind::info);
        m_board->setText(QStringLiteral("Saved. Fetched while Schiphol is on the bar."));
    } else {
        m_board->setKind(StatusKind::ok);
        m_board->setText(timetableLine(schiphol->arrivals().size() + schiphol->departures().size()));
    }
}

void SchipholSettings::showPortalLink()
{
    const QUrl portal = FeedHosts::base(FeedHosts::schipholPortal);
    m_portal->clear(); // the same text again would be kept as it was laid out
    m_portal->setText(QStringLiteral("<a href=\"%1\">Get a Key at %2</a>").arg(portal.toString(QUrl::FullyEncoded).toHtmlEscaped(), portal.host().toHtmlEscaped()));
}

void SchipholSettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A link takes its colour when its text is laid out: lay it out again in a new look.
    if (event->type() == QEvent::PaletteChange)
        showPortalLink();
}
