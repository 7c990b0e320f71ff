#include "feeds/connection/ConnectionSettings.h"

#include "core/AppSettings.h"
#include "feeds/StatusTick.h"
#include "feeds/connection/ConnectionFeed.h"
#include "views/FormSection.h"
#include "views/labels/FieldProblem.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"
#include "views/rows/PaneRows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ConnectionSettings::ConnectionSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
    , m_address(new QLineEdit)
    , m_addressProblem(new FieldProblem([](const QString &text) { return Connection::routerAddressProblem(text).value_or(QString()); }))
    , m_https(new QCheckBox(QStringLiteral("Use HTTPS")))
    , m_status(new StatusLabel(QString(), StatusKind::failed))
    , m_waiting(new Footnote(QStringLiteral("Reads the router while Connection is on the bar.")))
    , m_retry(new QPushButton(QStringLiteral("Try Again")))
{
    setObjectName(QStringLiteral("connectionSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *router = new FormSection(QStringLiteral("ASUS router (optional)"));
    m_address->setObjectName(QStringLiteral("connectionAddress"));
    m_address->setAccessibleName(QStringLiteral("Address"));
    m_address->setPlaceholderText(QStringLiteral("The router this computer uses"));
    m_address->setMinimumWidth(m_address->fontMetrics().horizontalAdvance(m_address->placeholderText()) * 3 / 2);
    m_address->setText(context.settings.routerAddress());
    router->addRow(PaneRows::titled(QStringLiteral("Address"), m_address));
    m_addressProblem->setObjectName(QStringLiteral("connectionAddressProblem"));
    router->addRow(m_addressProblem);
    m_addressProblem->follow(m_address);
    // An address the feed could not use is not saved: the last usable one stays in force.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!Connection::routerAddressProblem(text))
            m_context.settings.setRouterAddress(text);
    });

    // The login is the feed's: it keeps what was typed and stores it.
    const auto binding = [this](auto get, auto set) {
        return CredentialBinding::ofFeed([this] { return feed(); }, get, set, [this] { showState(); });
    };
    m_user = new CredentialRow(QStringLiteral("User name"), binding(&ConnectionFeed::routerUser, &ConnectionFeed::setRouterUser));
    m_user->setObjectName(QStringLiteral("connectionUser"));
    m_user->setSecret(false);
    m_user->setPrompt(QStringLiteral("admin"));
    m_user->setOptional(true);
    router->addRow(m_user);
    m_password = new CredentialRow(QStringLiteral("Password"), binding(&ConnectionFeed::routerPassword, &ConnectionFeed::setRouterPassword));
    m_password->setObjectName(QStringLiteral("connectionPassword"));
    m_password->setSecret(true);
    m_password->setPrompt(QStringLiteral("The router's admin password"));
    m_password->setOptional(true);
    router->addRow(m_password);

    m_https->setObjectName(QStringLiteral("connectionHttps"));
    m_https->setChecked(context.settings.routerHTTPS());
    router->addRow(m_https);
    connect(m_https, &QCheckBox::clicked, this, [this](bool on) { m_context.settings.setRouterHTTPS(on); });

    m_status->setObjectName(QStringLiteral("connectionStatus"));
    m_waiting->setObjectName(QStringLiteral("connectionWaiting"));
    router->addRow(m_status);
    router->addRow(m_waiting);
    m_retry->setObjectName(QStringLiteral("connectionRetry"));
    m_retry->setAutoDefault(false);
    router->addRow(m_retry);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (ConnectionFeed *connection = feed())
            connection->retryRouter();
    });
    router->setFooter(QStringLiteral("The admin login of your ASUS router (ZenWiFi, RT-…), the same as in the router's web page or the "
                                     "ASUS app; ")
                      + (context.secretsInFiles ? QStringLiteral("kept in a private file on this computer")
                                                : QStringLiteral("kept in this computer's keyring"))
                      + QStringLiteral(" and sent only to the router, once a minute while Connection is on the bar. With HTTPS the "
                                       "router's own certificate is trusted the first time and only that one afterwards. Without a "
                                       "login the app still measures the whole path."));
    layout->addWidget(router);

    // A section without rows: its footer alone.
    auto *measures = new Footnote(QStringLiteral("Only while Connection is on the bar's screen: Wi-Fi signal every 10 seconds, ten pings to the "
                                       "router, your provider and the internet every 10 seconds, a traceroute every 30 minutes, and "
                                       "one HTTPS request to Microsoft 365, Zoom, Google, GitHub and Apple every minute. No "
                                       "administrator rights and no packet capture."));
    measures->setObjectName(QStringLiteral("connectionMeasures"));
    layout->addWidget(measures);

    connect(&m_context.settings, &AppSettings::routerAddressChanged, this, [this] {
        if (m_address->text() != m_context.settings.routerAddress())
            m_address->setText(m_context.settings.routerAddress());
    });
    connect(&m_context.settings, &AppSettings::routerHTTPSChanged, this,
            [this] { m_https->setChecked(m_context.settings.routerHTTPS()); });
    if (m_feed)
        connect(m_feed, &Feed::changed, this, &ConnectionSettings::showState);
    new StatusTick(this, [this] { showState(); });
    showState();
}

ConnectionFeed *ConnectionSettings::feed() const
{
    return qobject_cast<ConnectionFeed *>(m_feed.data());
}

void ConnectionSettings::showState()
{
    const ConnectionFeed *connection = feed();
    const OptionalText failure = connection ? connection->routerError() : OptionalText();
    const OptionalText name = connection ? connection->routerName() : OptionalText();
    const bool login = connection && connection->hasRouterLogin();
    const CredentialStatus status = failure ? CredentialStatus::failed : name ? CredentialStatus::working : CredentialStatus::unchecked;
    m_credentialStatus = status;
    for (CredentialRow *row : {m_user, m_password}) {
        row->refresh();
        row->setStatus(status);
    }
    if (failure) {
        m_status->setKind(StatusKind::failed);
        m_status->setText(*failure);
    } else if (name) {
        m_status->setKind(StatusKind::ok);
        m_status->setText(QStringLiteral("Connected to ") + *name);
    }
    m_status->setVisible(failure || name);
    m_waiting->setVisible(!failure && !name && login);
    m_retry->setEnabled(login);
}
