#include "feeds/haven/HavenSettings.h"

#include "feeds/haven/HavenFeed.h"
#include "feeds/haven/HavenPage.h"
#include "foundation/Timing.h"
#include "views/FormSection.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"

#include <QVBoxLayout>

HavenSettings::HavenSettings(const PaneContext &context, HavenPlacesPane::Seams places, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
    , m_live(new StatusLabel(QString(), StatusKind::info))
    , m_places(new HavenPlacesPane(std::move(places)))
{
    setObjectName(QStringLiteral("havenSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *haven = new FormSection(QStringLiteral("Haven"));
    const auto read = [secret = context.secret] { return secret ? secret(HavenPage::keyName()) : QString(); };
    const auto write = [this](const QString &value) {
        if (m_context.setSecret)
            m_context.setSecret(HavenPage::keyName(), value);
        showKey();
    };
    m_key = new CredentialRow(HavenFeed::serviceName + QStringLiteral(" key"), CredentialBinding{read, write});
    m_key->setObjectName(QStringLiteral("aisstreamKey"));
    m_key->setSecret(true);
    m_key->setPrompt(QStringLiteral("Paste it here"));
    m_key->setOptional(false);
    haven->addRow(m_key);
    m_live->setObjectName(QStringLiteral("havenLive"));
    haven->addRow(m_live);
    haven->setFooter(QStringLiteral("A free key from ") + HavenFeed::serviceName
                     + (context.secretsInFiles ? QStringLiteral(". Kept in a private file on this computer")
                                               : QStringLiteral(". Kept in this computer's keyring"))
                     + QStringLiteral("; the bar asks Quillmor for the ships."));
    layout->addWidget(haven);
    layout->addWidget(m_places);

    if (m_feed)
        connect(m_feed, &Feed::changed, this, &HavenSettings::showKey);
    m_tick.setInterval(Timing::msecs(liveSeconds));
    connect(&m_tick, &QTimer::timeout, this, &HavenSettings::showLive);
    m_tick.start();
    showKey();
    showLive();
}

HavenFeed *HavenSettings::feed() const
{
    return qobject_cast<HavenFeed *>(m_feed.data());
}

namespace {
bool havenReceiving(const HavenFeed &feed)
{
    return feed.connected() && feed.lastMessage().isValid() && feed.lastMessage().msecsTo(Timing::now()) < 60 * 1000;
}
} // namespace

CredentialStatus HavenSettings::keyStatus(const HavenFeed *feed)
{
    if (!feed)
        return CredentialStatus::unchecked;
    if (feed->lastError())
        return CredentialStatus::failed;
    return havenReceiving(*feed) ? CredentialStatus::working : CredentialStatus::unchecked;
}

HavenSettings::Live HavenSettings::liveLine(const HavenFeed *feed)
{
    if (feed && feed->lastError())
        return {StatusKind::failed, *feed->lastError()};
    if (feed && feed->placesError())
        return {StatusKind::failed, *feed->placesError()};
    if (feed && havenReceiving(*feed))
        return {StatusKind::ok, QStringLiteral("Connected · ") + QString::number(feed->messages()) + QStringLiteral(" messages")};
    return {StatusKind::info, QStringLiteral("Saved. Connects while Haven is on the bar.")};
}

void HavenSettings::showKey()
{
    m_key->refresh();
    m_key->setStatus(keyStatus(feed()));
}

void HavenSettings::showLive()
{
    const Live live = liveLine(feed());
    m_live->setKind(live.kind);
    m_live->setText(live.text);
}
