#include "feeds/climate/ClimateSettings.h"

#include "feeds/FeedHosts.h"
#include "feeds/StatusTick.h"
#include "feeds/climate/ClimateFeed.h"
#include "views/Confirmation.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/RelativeTime.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"
#include "foundation/TextTrim.h"
#include "foundation/Timing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kReadingSeconds = 5;

QPushButton *climateButton(const QString &title, const QString &name)
{
    auto *made = new QPushButton(title);
    made->setObjectName(name);
    made->setAutoDefault(false);
    return made;
}

// A label on the left, free space, then the controls, 10 points apart.
QHBoxLayout *climateRow(std::initializer_list<QWidget *> labels, std::initializer_list<QWidget *> controls)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The label takes the free space, so a long one wraps only when it must.
    for (QWidget *label : labels)
        row->addWidget(label, 1);
    for (QWidget *control : controls)
        row->addWidget(control);
    return row;
}

} // namespace

ClimateSettings::ClimateSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
    , m_tadoBusy(new BusyLabel(QString()))
    , m_tadoStatus(new StatusLabel(QString(), StatusKind::info))
    , m_tadoLink(new QLabel)
    , m_tadoButton(climateButton(QString(), QStringLiteral("tadoButton")))
    , m_tadoFailure(new StatusLabel(QString(), StatusKind::failed))
    , m_calls(new Footnote(QString()))
    , m_netatmoBusy(new BusyLabel(QStringLiteral("Waiting for you to approve in the browser…")))
    , m_netatmoStatus(new StatusLabel(QString(), StatusKind::info))
    , m_netatmoButton(climateButton(QString(), QStringLiteral("netatmoButton")))
    , m_netatmoFailure(new StatusLabel(QString(), StatusKind::failed))
    , m_tokenGroup(new DetailsDisclosure(QStringLiteral("Connect with a token instead")))
    , m_token(new QLineEdit)
    , m_use(climateButton(QStringLiteral("Use"), QStringLiteral("netatmoUseToken")))
    , m_reading(new Footnote(QString()))
    , m_refresh(climateButton(QStringLiteral("Refresh Now"), QStringLiteral("climateRefresh")))
{
    setObjectName(QStringLiteral("climateSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString kept = m_context.secretsInFiles ? QStringLiteral("a private file on this computer") : QStringLiteral("this computer's keyring");
    const QString developerSite = QLatin1String(FeedHosts::netatmoDeveloperSite);

    // tado
    auto *tado = new FormSection(QStringLiteral("tado heating"));
    m_tadoLink->setObjectName(QStringLiteral("tadoOpenPage"));
    m_tadoLink->setTextFormat(Qt::RichText);
    m_tadoLink->setOpenExternalLinks(true);
    tado->addRow(climateRow({m_tadoBusy, m_tadoStatus}, {m_tadoLink, m_tadoButton}));
    m_tadoFailure->setObjectName(QStringLiteral("tadoFailure"));
    tado->addRow(m_tadoFailure);
    m_calls->setObjectName(QStringLiteral("tadoCalls"));
    tado->addRow(m_calls);
    tado->setFooter(QStringLiteral("You approve Quillmor on tado's own page; Quillmor never sees your password. The sign-in stays in ") + kept
                    + QStringLiteral(". Without Auto-Assist tado allows about 100 calls a day, so Quillmor reads the heating every 30 "
                                     "minutes while Climate is on the bar and keeps calls free for your taps."));
    layout->addWidget(tado);
    connect(m_tadoButton, &QPushButton::clicked, this, &ClimateSettings::tadoPressed);

    // Netatmo
    auto *netatmo = new FormSection(QStringLiteral("Netatmo weather station"));
    m_clientID = new CredentialRow(QStringLiteral("Client ID"),
                                   CredentialBinding::ofFeed([this] { return feed(); }, &ClimateFeed::netatmoClientID,
                                                             &ClimateFeed::setNetatmoClientID));
    m_clientID->setObjectName(QStringLiteral("netatmoClientID"));
    m_clientID->setSecret(false);
    m_clientID->setPrompt(QStringLiteral("Paste it here"));
    m_clientID->setOptional(false);
    netatmo->addRow(m_clientID);
    m_clientSecret = new CredentialRow(QStringLiteral("Client secret"),
                                       CredentialBinding::ofFeed([this] { return feed(); }, &ClimateFeed::netatmoClientSecret,
                                                                 &ClimateFeed::setNetatmoClientSecret));
    m_clientSecret->setObjectName(QStringLiteral("netatmoClientSecret"));
    m_clientSecret->setSecret(true);
    m_clientSecret->setPrompt(QStringLiteral("Paste it here"));
    m_clientSecret->setOptional(false);
    netatmo->addRow(m_clientSecret);
    auto *connectLink = new QLabel(QStringLiteral("<a href=\"https://%1/apps/\">Open Netatmo Connect</a>").arg(developerSite));
    connectLink->setObjectName(QStringLiteral("netatmoConnectLink"));
    connectLink->setOpenExternalLinks(true);
    netatmo->addRow(connectLink);
    auto *howTo = new DetailsDisclosure(QStringLiteral("How to create it"));
    howTo->addParagraph(QStringLiteral("Once, at ") + developerSite
                        + QStringLiteral(": sign in with your Netatmo account → My apps → Create. Give it a name (Quillmor) and a "
                                         "description, leave Redirect URI and Webhook URI empty, and save. Copy its Client ID and "
                                         "Client secret here, then press Connect Netatmo."));
    netatmo->addRow(howTo);
    netatmo->addRow(climateRow({m_netatmoBusy, m_netatmoStatus}, {m_netatmoButton}));
    m_netatmoFailure->setObjectName(QStringLiteral("netatmoFailure"));
    netatmo->addRow(m_netatmoFailure);
    m_tokenGroup->setObjectName(QStringLiteral("netatmoTokenGroup"));
    auto *tokenHelp = new Footnote(QStringLiteral("If the browser sign-in fails: on your app's page at ") + developerSite
                                   + QStringLiteral(", under Token generator, choose the scope read_station, generate a token and paste "
                                                    "its refresh token here."));
    m_tokenGroup->addWidget(tokenHelp);
    auto *tokenLine = new QWidget;
    auto *tokenLayout = new QHBoxLayout(tokenLine);
    tokenLayout->setContentsMargins(0, 0, 0, 0);
    tokenLayout->setSpacing(10);
    m_token->setObjectName(QStringLiteral("netatmoRefreshToken"));
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(QStringLiteral("Paste the refresh token here"));
    m_token->setAccessibleName(QStringLiteral("Refresh token"));
    tokenLayout->addWidget(m_token, 1);
    tokenLayout->addWidget(m_use);
    m_tokenGroup->addWidget(tokenLine);
    netatmo->addRow(m_tokenGroup);
    netatmo->setFooter(QStringLiteral("Quillmor asks only to read the station. The app and the sign-in stay in ") + kept
                       + QStringLiteral("; the bar only gets the readings."));
    layout->addWidget(netatmo);
    connect(m_netatmoButton, &QPushButton::clicked, this, &ClimateSettings::netatmoPressed);
    connect(m_token, &QLineEdit::textChanged, this, &ClimateSettings::showState);
    connect(m_use, &QPushButton::clicked, this, [this] {
        if (ClimateFeed *climate = feed())
            climate->useNetatmoRefreshToken(m_token->text());
        m_token->clear();
    });

    // Reading
    auto *reading = new FormSection();
    m_reading->setObjectName(QStringLiteral("climateReading"));
    reading->addRow(m_reading);
    reading->addRow(m_refresh);
    reading->setFooter(QStringLiteral("On the bar, tap a temperature to heat the house for the chosen time or until the schedule's next "
                                      "change; tado then returns to the schedule by itself."));
    layout->addWidget(reading);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (ClimateFeed *climate = feed())
            climate->refreshNow();
    });

    if (m_feed)
        connect(m_feed, &Feed::changed, this, &ClimateSettings::showState);
    new StatusTick(this, [this] { showReading(); }, kReadingSeconds);
    showState();
}

ClimateFeed *ClimateSettings::feed() const
{
    return qobject_cast<ClimateFeed *>(m_feed.data());
}

void ClimateSettings::tadoPressed()
{
    ClimateFeed *climate = feed();
    if (!climate)
        return;
    if (climate->tadoConnecting()) {
        climate->cancelTadoConnect();
    } else if (climate->tadoConnected()) {
        m_question = Confirmation::ask(this,
                                       {QStringLiteral("Disconnect tado?"),
                                        QStringLiteral("Quillmor forgets the sign-in on this computer. The heating can no longer be set from the bar."),
                                        QStringLiteral("Disconnect")},
                                       [feed = QPointer<Feed>(m_feed)] {
                                           if (auto *climate = qobject_cast<ClimateFeed *>(feed.data()))
                                               climate->disconnectTado();
                                       });
    } else {
        climate->connectTado();
    }
}

void ClimateSettings::netatmoPressed()
{
    ClimateFeed *climate = feed();
    if (!climate)
        return;
    if (climate->netatmoConnecting()) {
        climate->cancelNetatmoConnect();
    } else if (climate->netatmoConnected()) {
        m_question = Confirmation::ask(this,
                                       {QStringLiteral("Disconnect Netatmo?"),
                                        QStringLiteral("Quillmor forgets the access on this computer. Remove it fully at ")
                                            + QLatin1String(FeedHosts::netatmoAccountSite) + QStringLiteral(" → Settings → Third-party apps."),
                                        QStringLiteral("Disconnect")},
                                       [feed = QPointer<Feed>(m_feed)] {
                                           if (auto *climate = qobject_cast<ClimateFeed *>(feed.data()))
                                               climate->disconnectNetatmo();
                                       });
    } else {
        climate->connectNetatmo();
    }
}

void ClimateSettings::showState()
{
    const ClimateFeed *climate = feed();
    const bool tadoConnecting = climate && climate->tadoConnecting();
    const bool tadoConnected = climate && climate->tadoConnected();
    m_tadoBusy->setVisible(tadoConnecting);
    m_tadoStatus->setVisible(!tadoConnecting);
    const std::optional<QUrl> link = climate ? climate->tadoLink() : std::nullopt;
    m_tadoLink->setVisible(tadoConnecting && link.has_value());
    if (tadoConnecting) {
        const OptionalText code = climate->tadoUserCode();
        m_tadoBusy->setText(code ? QStringLiteral("Approve code ") + *code + QStringLiteral(" in the browser…") : QStringLiteral("Asking tado…"));
        if (link)
            m_tadoLink->setText(QStringLiteral("<a href=\"%1\">Open Page</a>").arg(link->toString(QUrl::FullyEncoded).toHtmlEscaped()));
        m_tadoButton->setText(QStringLiteral("Cancel"));
    } else if (tadoConnected) {
        const OptionalText home = climate->homeName();
        m_tadoStatus->setKind(StatusKind::ok);
        m_tadoStatus->setText(home ? QStringLiteral("Connected · ") + *home : QStringLiteral("Connected"));
        m_tadoButton->setText(QStringLiteral("Disconnect…"));
    } else {
        m_tadoStatus->setKind(StatusKind::info);
        m_tadoStatus->setText(QStringLiteral("Not connected."));
        m_tadoButton->setText(QStringLiteral("Connect tado"));
    }
    m_tadoButton->setEnabled(climate != nullptr);
    const OptionalText tadoError = climate ? climate->tadoError() : std::nullopt;
    m_tadoFailure->setVisible(tadoError.has_value());
    m_tadoFailure->setText(tadoError.value_or(QString()));
    const std::optional<qint64> calls = climate ? climate->callsLeft() : std::nullopt;
    m_calls->setVisible(calls.has_value());
    m_calls->setText(calls ? QString::number(*calls) + QStringLiteral(" tado calls left today.") : QString());

    const bool netatmoConnecting = climate && climate->netatmoConnecting();
    const bool netatmoConnected = climate && climate->netatmoConnected();
    const bool hasClient = climate && climate->netatmoHasClient();
    const OptionalText netatmoError = climate ? climate->netatmoError() : std::nullopt;
    const CredentialStatus status = netatmoError ? CredentialStatus::failed : netatmoConnected ? CredentialStatus::working : CredentialStatus::unchecked;
    m_clientID->refresh();
    m_clientSecret->refresh();
    m_clientID->setStatus(status);
    m_clientSecret->setStatus(status);
    m_netatmoBusy->setVisible(netatmoConnecting);
    m_netatmoStatus->setVisible(!netatmoConnecting);
    if (netatmoConnecting) {
        m_netatmoButton->setText(QStringLiteral("Cancel"));
        m_netatmoButton->setEnabled(true);
    } else if (netatmoConnected) {
        const OptionalText station = climate->stationName();
        m_netatmoStatus->setKind(StatusKind::ok);
        m_netatmoStatus->setText(station ? QStringLiteral("Connected · ") + *station : QStringLiteral("Connected"));
        m_netatmoButton->setText(QStringLiteral("Disconnect…"));
        m_netatmoButton->setEnabled(true);
    } else {
        m_netatmoStatus->setKind(StatusKind::info);
        m_netatmoStatus->setText(hasClient ? QStringLiteral("Not connected.") : QStringLiteral("Enter the Client ID and secret first."));
        m_netatmoButton->setText(QStringLiteral("Connect Netatmo"));
        m_netatmoButton->setEnabled(hasClient);
    }
    m_netatmoFailure->setVisible(netatmoError.has_value());
    m_netatmoFailure->setText(netatmoError.value_or(QString()));
    m_tokenGroup->setVisible(!netatmoConnected);
    m_use->setEnabled(hasClient && !TextTrim::spacesAndTabs(m_token->text()).isEmpty());

    m_refresh->setEnabled(tadoConnected || netatmoConnected);
    showReading();
}

void ClimateSettings::showReading()
{
    const ClimateFeed *climate = feed();
    const OptionalTime updated = climate ? climate->updatedAt() : std::nullopt;
    m_reading->setText(updated ? QStringLiteral("Updated ") + RelativeTime::text(*updated) : QStringLiteral("Reads as soon as Climate is on the bar."));
}

void ClimateSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showState();
}
