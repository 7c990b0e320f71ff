#include "feeds/seo/SeoSettings.h"

#include "core/AppSettings.h"
#include "feeds/FeedHosts.h"
#include "feeds/StatusTick.h"
#include "feeds/seo/SiteAudit.h"
#include "feeds/seo/SiteFeed.h"
#include "views/Confirmation.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/RelativeTime.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/FieldProblem.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/AddressToCopyRow.h"
#include "views/rows/CredentialRow.h"
#include "views/rows/PaneRows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPushButton *button(const QString &title, const char *name)
{
    auto *made = new QPushButton(title);
    made->setObjectName(QLatin1String(name));
    made->setAutoDefault(false);
    return made;
}

QString keptWhere(const PaneContext &context)
{
    return context.secretsInFiles ? QStringLiteral("a private file on this computer") : QStringLiteral("this computer's keyring");
}
} // namespace

SeoSettings::SeoSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
{
    setObjectName(QStringLiteral("seoSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(siteSection());
    layout->addWidget(pageSpeedSection());
    layout->addWidget(googleSection());

    connect(&m_context.settings, &AppSettings::seoURLChanged, this, [this] {
        if (m_website->text() != m_context.settings.seoURL())
            m_website->setText(m_context.settings.seoURL());
        showState();
    });
    if (m_feed)
        connect(m_feed, &Feed::changed, this, &SeoSettings::showState);
    new StatusTick(this, [this] { showState(); });
    showState();
}

StatusLabel *SeoSettings::addressLabel() const
{
    return m_notAddress;
}

QLineEdit *SeoSettings::addressToCopy() const
{
    return m_unopened->field();
}

QPushButton *SeoSettings::copyButton() const
{
    return m_unopened->copyButton();
}

QMessageBox *SeoSettings::disconnectQuestion() const
{
    return m_question.data();
}

SiteFeed *SeoSettings::feed() const
{
    return qobject_cast<SiteFeed *>(m_feed.data());
}

QWidget *SeoSettings::siteSection()
{
    auto *section = new FormSection(QStringLiteral("SEO"));
    m_website = new QLineEdit(m_context.settings.seoURL());
    m_website->setObjectName(QStringLiteral("seoWebsite"));
    m_website->setAccessibleName(QStringLiteral("Website"));
    m_website->setPlaceholderText(QStringLiteral("https://www.example.com"));
    m_website->setMinimumWidth(m_website->fontMetrics().horizontalAdvance(m_website->placeholderText()) * 2);
    section->addRow(PaneRows::titled(QStringLiteral("Website"), m_website));
    connect(m_website, &QLineEdit::textEdited, this, [this](const QString &text) { m_context.settings.setSeoURL(text); });

    m_notAddress = new FieldProblem([](const QString &typed) {
        return !typed.isEmpty() && SiteAudit::normalized(typed).isEmpty() ? QStringLiteral("Not a web address.") : QString();
    });
    m_notAddress->setObjectName(QStringLiteral("seoNotAddress"));
    section->addRow(m_notAddress);

    auto *block = new QVBoxLayout;
    block->setSpacing(4);
    m_auditError = new StatusLabel(QString(), StatusKind::failed);
    m_auditError->setObjectName(QStringLiteral("seoAuditError"));
    m_psiError = new StatusLabel(QString(), StatusKind::attention);
    m_psiError->setObjectName(QStringLiteral("seoPageSpeedError"));
    m_updated = new Footnote(QString());
    m_updated->setObjectName(QStringLiteral("seoUpdated"));
    block->addWidget(m_auditError);
    block->addWidget(m_psiError);
    block->addWidget(m_updated);
    section->addRow(block);

    m_check = button(QStringLiteral("Check Now"), "seoCheckNow");
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (SiteFeed *site = feed())
            site->refreshAll();
    });
    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(m_check);
    checkRow->addStretch(1);
    section->addRow(checkRow);
    section->setFooter(QStringLiteral("The page itself is checked every hour, PageSpeed and Search Console every six hours, only while SEO is on the bar."));
    return section;
}

QWidget *SeoSettings::pageSpeedSection()
{
    auto *section = new FormSection(QStringLiteral("PageSpeed Insights"));
    m_key = new CredentialRow(QStringLiteral("PageSpeed API key"),
                              CredentialBinding::ofFeed([this] { return feed(); }, &SiteFeed::pageSpeedKey, &SiteFeed::setPageSpeedKey,
                                                        [this] { showState(); }));
    m_key->setObjectName(QStringLiteral("seoPageSpeedKey"));
    m_key->setSecret(true);
    m_key->setOptional(false);
    m_key->setPrompt(QStringLiteral("AIza…"));
    section->addRow(m_key);
    auto *help = new DetailsDisclosure(QStringLiteral("How to get it"));
    help->addParagraph(QStringLiteral("In the same Google Cloud project as below: APIs & Services → Library → PageSpeed Insights API → Enable, then "
                                      "Credentials → Create credentials → API key. Restrict it to the PageSpeed Insights API. Without a key "
                                      "Google's shared allowance is usually used up."));
    section->addRow(help);
    section->setFooter(QStringLiteral("Kept in ") + keptWhere(m_context) + QStringLiteral(" and sent only to Google."));
    return section;
}

QUrl SeoSettings::consoleAddress()
{
    return FeedHosts::endpoint(FeedHosts::base(FeedHosts::googleCloudConsole), QStringLiteral("/apis/credentials"));
}

void SeoSettings::showConsoleLink()
{
    m_console->clear(); // the same text again would be kept as it was laid out
    m_console->setText(QStringLiteral("<a href=\"%1\">Open Google Cloud Console</a>").arg(consoleAddress().toString(QUrl::FullyEncoded).toHtmlEscaped()));
}

bool SeoSettings::eventFilter(QObject *watched, QEvent *event)
{
    // A link takes its colour from the look when its text is laid out: lay it out again in a
    // new look.
    if (watched == m_console && event->type() == QEvent::PaletteChange)
        showConsoleLink();
    return QWidget::eventFilter(watched, event);
}

QWidget *SeoSettings::googleSection()
{
    auto *section = new FormSection(QStringLiteral("Google Search Console"));
    const auto binding = [this](auto get, auto set) {
        return CredentialBinding::ofFeed([this] { return feed(); }, get, set, [this] { showState(); });
    };
    m_clientId = new CredentialRow(QStringLiteral("Client ID"), binding(&SiteFeed::clientID, &SiteFeed::setClientID));
    m_clientId->setObjectName(QStringLiteral("seoClientId"));
    m_clientId->setSecret(false);
    m_clientId->setOptional(false);
    m_clientId->setPrompt(QStringLiteral("….apps.googleusercontent.com"));
    section->addRow(m_clientId);
    m_clientSecret = new CredentialRow(QStringLiteral("Client secret"), binding(&SiteFeed::clientSecret, &SiteFeed::setClientSecret));
    m_clientSecret->setObjectName(QStringLiteral("seoClientSecret"));
    m_clientSecret->setSecret(true);
    m_clientSecret->setOptional(false);
    m_clientSecret->setPrompt(QStringLiteral("Paste it here"));
    section->addRow(m_clientSecret);

    const QUrl console = FeedHosts::base(FeedHosts::googleCloudConsole);
    m_console = new QLabel;
    m_console->setObjectName(QStringLiteral("seoOpenConsole"));
    m_console->setTextFormat(Qt::RichText);
    m_console->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    showConsoleLink();
    m_console->installEventFilter(this);
    // Opened through the feed's browser, like the sign-in.
    connect(m_console, &QLabel::linkActivated, this, [this] {
        if (SiteFeed *site = feed())
            site->openInBrowser(consoleAddress());
    });
    section->addRow(m_console);
    auto *help = new DetailsDisclosure(QStringLiteral("How to create it"));
    help->addParagraph(QStringLiteral("Once, at ") + console.toString()
                       + QStringLiteral(": create a project; APIs & Services → Library → Google Search Console API → Enable; OAuth consent "
                                        "screen: External, add yourself as a test user, then Publish app so the sign-in does not expire "
                                        "after a week (Google then shows an \"unverified app\" warning, which is fine for your own use); "
                                        "Credentials → Create credentials → OAuth client ID → Desktop app. Paste its Client ID and Client "
                                        "secret here."));
    section->addRow(help);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_waiting = new BusyLabel(QStringLiteral("Waiting for you to approve in the browser…"));
    m_waiting->setObjectName(QStringLiteral("seoWaiting"));
    m_signIn = new StatusLabel(QString(), StatusKind::info);
    m_signIn->setObjectName(QStringLiteral("seoSignIn"));
    m_cancel = button(QStringLiteral("Cancel"), "seoCancel");
    m_connectAgain = button(QStringLiteral("Connect Again"), "seoConnectAgain");
    m_disconnect = button(QStringLiteral("Disconnect…"), "seoDisconnect");
    m_connect = button(QStringLiteral("Connect Google"), "seoConnect");
    row->addWidget(m_waiting, 1); // one of the two shows, taking the free space
    row->addWidget(m_signIn, 1);
    for (QPushButton *each : {m_cancel, m_connectAgain, m_disconnect, m_connect})
        row->addWidget(each);
    section->addRow(row);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (SiteFeed *site = feed())
            site->cancelConnect();
    });
    for (QPushButton *each : {m_connect, m_connectAgain}) {
        connect(each, &QPushButton::clicked, this, [this] {
            if (SiteFeed *site = feed())
                site->connectGoogle();
        });
    }
    connect(m_disconnect, &QPushButton::clicked, this, [this] {
        m_question = Confirmation::ask(this,
                                       {QStringLiteral("Disconnect Google?"),
                                        QStringLiteral("Quillmor revokes its access at Google and forgets it on this computer. The search "
                                                       "numbers on the bar stop updating."),
                                        QStringLiteral("Disconnect")},
                                       [this] {
                                           if (SiteFeed *site = feed())
                                               site->disconnectGoogle();
                                       });
    });

    // Without a desktop to open the browser on, the address to open by hand.
    m_unopened = new AddressToCopyRow;
    m_unopened->field()->setObjectName(QStringLiteral("seoAuthorizationAddress"));
    m_unopened->copyButton()->setObjectName(QStringLiteral("seoCopyAddress"));
    section->addRow(m_unopened);

    m_gscError = new StatusLabel(QString(), StatusKind::failed);
    m_gscError->setObjectName(QStringLiteral("seoGoogleError"));
    section->addRow(m_gscError);
    section->setFooter(QStringLiteral("Quillmor asks only to view Search Console data. The sign-in and the client stay in ") + keptWhere(m_context)
                       + QStringLiteral("; the bar only gets the numbers."));
    return section;
}

void SeoSettings::showState()
{
    const SiteFeed *site = feed();
    const QString typed = m_context.settings.seoURL();
    const bool usable = !SiteAudit::normalized(typed).isEmpty();
    m_notAddress->check(typed);
    m_check->setEnabled(usable && site);

    const OptionalText auditError = site ? site->auditError() : std::nullopt;
    const OptionalText psiError = site ? site->psiError() : std::nullopt;
    const OptionalText gscError = site ? site->gscError() : std::nullopt;
    m_auditError->setText(auditError.value_or(QString()));
    m_auditError->setVisible(auditError.has_value());
    m_psiError->setText(psiError.value_or(QString()));
    m_psiError->setVisible(psiError.has_value());
    const OptionalTime updated = site ? site->updatedAt() : std::nullopt;
    if (updated)
        m_updated->setText(QStringLiteral("Updated ") + RelativeTime::text(*updated));
    else if (usable)
        m_updated->setText(QStringLiteral("Checks as soon as SEO is on the bar."));
    m_updated->setVisible(updated || usable);

    const CredentialStatus keyStatus = psiError                           ? CredentialStatus::failed
                                       : site && !site->psi().isEmpty() ? CredentialStatus::working
                                                                        : CredentialStatus::unchecked;
    m_key->refresh();
    m_key->setStatus(keyStatus);
    const bool connected = site && site->tokens();
    const CredentialStatus googleStatus = gscError                             ? CredentialStatus::failed
                                          : connected && site->property() ? CredentialStatus::working
                                                                          : CredentialStatus::unchecked;
    for (CredentialRow *row : {m_clientId, m_clientSecret}) {
        row->refresh();
        row->setStatus(googleStatus);
    }

    const bool connecting = site && site->connecting();
    const bool hasClient = site && site->hasClient();
    m_waiting->setVisible(connecting);
    m_cancel->setVisible(connecting);
    m_signIn->setVisible(!connecting);
    m_connectAgain->setVisible(!connecting && connected);
    m_disconnect->setVisible(!connecting && connected);
    m_connect->setVisible(!connecting && !connected);
    m_connectAgain->setEnabled(hasClient);
    m_connect->setEnabled(hasClient);
    if (connected) {
        m_signIn->setKind(StatusKind::ok);
        m_signIn->setText(site->property() ? QStringLiteral("Connected · ") + *site->property() : QStringLiteral("Connected"));
    } else {
        m_signIn->setKind(StatusKind::info);
        m_signIn->setText(hasClient ? QStringLiteral("Not connected.") : QStringLiteral("Enter the Client ID and secret first."));
    }
    const std::optional<QUrl> unopened = connecting ? site->unopenedAddress() : std::nullopt;
    m_unopened->setVisible(unopened.has_value());
    if (unopened)
        m_unopened->setAddress(*unopened);
    m_gscError->setText(gscError.value_or(QString()));
    m_gscError->setVisible(gscError.has_value());
}
