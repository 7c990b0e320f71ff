#include "feeds/strava/StravaSettings.h"

#include "design/DesignKit.h"
#include "feeds/FeedHosts.h"
#include "feeds/StatusTick.h"
#include "feeds/strava/StravaFeed.h"
#include "views/Confirmation.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/RelativeTime.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/AddressToCopyRow.h"
#include "views/rows/CredentialRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPushButton *stravaButton(const QString &title, const char *name)
{
    auto *made = new QPushButton(title);
    made->setObjectName(QLatin1String(name));
    made->setAutoDefault(false);
    return made;
}

QLabel *stravaSecondaryLine(const char *name)
{
    auto *label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    DesignKit::style(label, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    return label;
}

// Strava's web domain as the texts name it, by the user default that may replace the host.
QString stravaDomain()
{
    const QUrl web = FeedHosts::base(FeedHosts::stravaWeb);
    return web.port() < 0 ? web.host() : web.host() + QLatin1Char(':') + QString::number(web.port());
}
} // namespace

QColor StravaSettings::orange()
{
    static const QColor colour = QColor::fromRgbF(252.0f / 255, 82.0f / 255, 0, 1);
    return colour;
}

StravaSettings::StravaSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
{
    setObjectName(QStringLiteral("stravaSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(applicationSection());
    layout->addWidget(connectionSection());
    if (m_feed)
        QObject::connect(m_feed, &Feed::changed, this, &StravaSettings::showState);
    new StatusTick(this, [this] { showState(); });
    showState();
}

StravaFeed *StravaSettings::feed() const
{
    return qobject_cast<StravaFeed *>(m_feed.data());
}

QMessageBox *StravaSettings::disconnectQuestion() const
{
    return m_question.data();
}

QWidget *StravaSettings::applicationSection()
{
    const QString domain = feed() ? feed()->webDomain() : stravaDomain();
    auto *section = new FormSection(QStringLiteral("Your Strava API application"));
    const auto binding = [this](auto get, auto set) {
        return CredentialBinding::ofFeed([this] { return feed(); }, get, set, [this] { showState(); });
    };
    m_clientId = new CredentialRow(QStringLiteral("Client ID"), binding(&StravaFeed::clientID, &StravaFeed::setClientID));
    m_clientId->setObjectName(QStringLiteral("stravaClientId"));
    m_clientId->setSecret(false);
    m_clientId->setOptional(false);
    m_clientId->setPrompt(QStringLiteral("From ") + domain + QStringLiteral("/settings/api"));
    section->addRow(m_clientId);
    m_clientSecret = new CredentialRow(QStringLiteral("Client secret"), binding(&StravaFeed::clientSecret, &StravaFeed::setClientSecret));
    m_clientSecret->setObjectName(QStringLiteral("stravaClientSecret"));
    m_clientSecret->setSecret(true);
    m_clientSecret->setOptional(false);
    m_clientSecret->setPrompt(QStringLiteral("Paste it here"));
    section->addRow(m_clientSecret);

    m_apiLink = stravaButton(QStringLiteral("Open ") + domain + QStringLiteral("/settings/api"), "stravaOpenApi");
    m_apiLink->setFlat(true);
    QObject::connect(m_apiLink, &QPushButton::clicked, this, [this] {
        if (StravaFeed *strava = feed())
            strava->openInBrowser(FeedHosts::endpoint(strava->web(), QStringLiteral("/settings/api")));
    });
    auto *linkRow = new QHBoxLayout;
    linkRow->addWidget(m_apiLink);
    linkRow->addStretch(1);
    section->addRow(linkRow);
    auto *help = new DetailsDisclosure(QStringLiteral("How to create it"));
    help->addParagraph(QStringLiteral("Create an API application once at ") + domain
                       + QStringLiteral("/settings/api: any name without the word Strava, category Visualizer, any website, and "
                                        "Authorization Callback Domain localhost."));
    section->addRow(help);
    section->setFooter((m_context.secretsInFiles ? QStringLiteral("Kept in a private file on this computer and sent only to ")
                                                 : QStringLiteral("Kept in this computer's keyring and sent only to "))
                       + domain + QLatin1Char('.'));
    return section;
}

QWidget *StravaSettings::connectionSection()
{
    auto *section = new FormSection(QStringLiteral("Connection"));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_waiting = new BusyLabel(QStringLiteral("Waiting for you to approve in the browser…"));
    m_waiting->setObjectName(QStringLiteral("stravaWaiting"));
    m_connection = new StatusLabel(QString(), StatusKind::info);
    m_connection->setObjectName(QStringLiteral("stravaConnection"));
    m_cancel = stravaButton(QStringLiteral("Cancel"), "stravaCancel");
    m_connectAgain = stravaButton(QStringLiteral("Connect Again"), "stravaConnectAgain");
    m_disconnect = stravaButton(QStringLiteral("Disconnect…"), "stravaDisconnect");
    m_connect = stravaButton(QStringLiteral("Connect Strava"), "stravaConnect");
    row->addWidget(m_waiting, 1); // one of the two shows, taking the free space
    row->addWidget(m_connection, 1);
    for (QPushButton *each : {m_cancel, m_connectAgain, m_disconnect, m_connect})
        row->addWidget(each);
    section->addRow(row);
    // Without a desktop to open the browser on, the address to open by hand.
    m_unopened = new AddressToCopyRow;
    m_unopened->setObjectName(QStringLiteral("stravaAddressToCopy"));
    section->addRow(m_unopened);
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (StravaFeed *strava = feed())
            strava->cancelConnect();
    });
    for (QPushButton *each : {m_connect, m_connectAgain}) {
        QObject::connect(each, &QPushButton::clicked, this, [this] {
            if (StravaFeed *strava = feed())
                strava->connect();
        });
    }
    QObject::connect(m_disconnect, &QPushButton::clicked, this, [this] {
        m_question = Confirmation::ask(this,
                                       {QStringLiteral("Disconnect Strava?"),
                                        QStringLiteral("Quillmor revokes its access at Strava and forgets it on this computer. Training "
                                                       "on the bar stops updating."),
                                        QStringLiteral("Disconnect")},
                                       [this] {
                                           if (StravaFeed *strava = feed())
                                               strava->disconnect();
                                       });
    });

    m_block = new QWidget;
    m_block->setObjectName(QStringLiteral("stravaStatusBlock"));
    auto *lines = new QVBoxLayout(m_block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    m_error = new StatusLabel(QString(), StatusKind::failed);
    m_error->setObjectName(QStringLiteral("stravaError"));
    m_updated = stravaSecondaryLine("stravaUpdated");
    m_usage = stravaSecondaryLine("stravaUsage");
    m_activity = stravaButton(QStringLiteral("View on Strava"), "stravaViewActivity");
    m_activity->setFlat(true);
    QFont bold = m_activity->font();
    bold.setBold(true);
    m_activity->setFont(bold);
    QPalette palette = m_activity->palette();
    palette.setColor(QPalette::ButtonText, orange());
    m_activity->setPalette(palette);
    QObject::connect(m_activity, &QPushButton::clicked, this, [this] {
        StravaFeed *strava = feed();
        if (strava && strava->latestID())
            strava->openInBrowser(FeedHosts::endpoint(strava->web(), QStringLiteral("/activities/") + QString::number(*strava->latestID())));
    });
    lines->addWidget(m_error);
    lines->addWidget(m_updated);
    lines->addWidget(m_usage);
    auto *activityRow = new QHBoxLayout;
    activityRow->addWidget(m_activity);
    activityRow->addStretch(1);
    lines->addLayout(activityRow);
    section->addRow(m_block);
    section->setFooter(QStringLiteral("Powered by Strava. Connect asks Strava to let Quillmor read your activities; the bar only gets the numbers."));
    return section;
}

void StravaSettings::showState()
{
    const StravaFeed *strava = feed();
    const OptionalText error = strava ? strava->lastError() : std::nullopt;
    const bool connected = strava && strava->connected();
    const bool connecting = strava && strava->connecting();
    const bool hasClient = strava && strava->hasClient();
    const std::optional<qint64> latest = strava ? strava->latestID() : std::nullopt;

    const CredentialStatus status = error ? CredentialStatus::failed : connected ? CredentialStatus::working : CredentialStatus::unchecked;
    for (CredentialRow *row : {m_clientId, m_clientSecret}) {
        row->refresh();
        row->setStatus(status);
    }

    m_waiting->setVisible(connecting);
    m_cancel->setVisible(connecting);
    m_connection->setVisible(!connecting);
    m_connectAgain->setVisible(!connecting && connected);
    m_disconnect->setVisible(!connecting && connected);
    m_connect->setVisible(!connecting && !connected);
    m_connectAgain->setEnabled(hasClient);
    m_connect->setEnabled(hasClient);
    const std::optional<QUrl> unopened = connecting ? strava->unopenedAddress() : std::nullopt;
    m_unopened->setVisible(unopened.has_value());
    if (unopened)
        m_unopened->setAddress(*unopened);
    if (connected) {
        const QString name = strava->tokens()->firstName;
        m_connection->setKind(StatusKind::ok);
        m_connection->setText(name.isEmpty() ? QStringLiteral("Connected") : QStringLiteral("Connected as ") + name);
    } else {
        m_connection->setKind(StatusKind::info);
        m_connection->setText(hasClient ? QStringLiteral("Not connected.") : QStringLiteral("Enter the Client ID and secret first."));
    }

    m_block->setVisible(error || connected || latest);
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const OptionalTime updated = strava ? strava->updatedAt() : std::nullopt;
    m_updated->setText(updated ? QStringLiteral("Updated ") + RelativeTime::text(*updated) : QStringLiteral("Reads as soon as Training is on the bar."));
    m_updated->setVisible(connected);
    const std::optional<StravaFeed::Usage> usage = strava ? strava->usage() : std::nullopt;
    if (usage) {
        m_usage->setText(QStringLiteral("API use: %1/%2 in 15 min, %3/%4 today")
                             .arg(usage->shortUsed)
                             .arg(usage->shortLimit)
                             .arg(usage->day)
                             .arg(usage->dayLimit));
    }
    m_usage->setVisible(connected && usage);
    m_activity->setVisible(latest.has_value());
}
