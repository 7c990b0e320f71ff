#include "feeds/books/BooksSettings.h"

#include "core/AppSettings.h"
#include "feeds/FeedHosts.h"
#include "feeds/StatusTick.h"
#include "feeds/books/BooksFeed.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/RelativeTime.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

BooksSettings::BooksSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
    , m_status(new StatusLabel(QString(), StatusKind::failed))
    , m_waiting(new Footnote(QStringLiteral("Reads as soon as Books is on the bar.")))
    , m_refresh(new QPushButton(QStringLiteral("Refresh Now")))
    , m_hide(new QCheckBox(QStringLiteral("Hide amounts until tapped")))
{
    setObjectName(QStringLiteral("booksSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *service = new FormSection(QStringLiteral("e-Boekhouden"));
    m_token = new CredentialRow(QStringLiteral("API token"), CredentialBinding::ofFeed([this] { return feed(); }, &BooksFeed::token, &BooksFeed::setToken));
    m_token->setObjectName(QStringLiteral("booksToken"));
    m_token->setSecret(true);
    m_token->setPrompt(QStringLiteral("Paste it here"));
    m_token->setOptional(false);
    service->addRow(m_token);

    auto *help = new DetailsDisclosure(QStringLiteral("How to make an API token"));
    help->addParagraph(QStringLiteral("Sign in at ") + FeedHosts::base(FeedHosts::eBoekhoudenWeb).host()
                       + QStringLiteral(" and open your account's settings, where API tokens are managed. Create a token named Quillmor and "
                                        "copy it here; e-Boekhouden shows it only once. Quillmor only reads balances and open invoices "
                                        "and never books anything."));
    service->addRow(help);
    m_status->setObjectName(QStringLiteral("booksStatus"));
    m_waiting->setObjectName(QStringLiteral("booksWaiting"));
    service->addRow(m_status);
    service->addRow(m_waiting);
    m_refresh->setObjectName(QStringLiteral("booksRefresh"));
    m_refresh->setAutoDefault(false);
    service->addRow(m_refresh);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (BooksFeed *books = feed())
            books->refreshNow();
    });
    service->setFooter((context.secretsInFiles ? QStringLiteral("Kept in a private file on this computer")
                                               : QStringLiteral("Kept in this computer's keyring"))
                       + QStringLiteral(" and sent only to e-Boekhouden. Every 15 minutes while Books is on the bar; the bar gets the "
                                        "totals and the largest open invoices, never the token."));
    layout->addWidget(service);

    auto *privacy = new FormSection();
    m_hide->setObjectName(QStringLiteral("booksHide"));
    m_hide->setChecked(m_context.settings.booksHide());
    connect(m_hide, &QCheckBox::clicked, this, [this](bool on) { m_context.settings.setBooksHide(on); });
    connect(&m_context.settings, &AppSettings::booksHideChanged, this, [this] { m_hide->setChecked(m_context.settings.booksHide()); });
    privacy->addRow(m_hide);
    privacy->setFooter(QStringLiteral("For a desk others can see, or a video call: the bar shows dots instead of amounts, and a tap shows "
                                      "them for 30 seconds."));
    layout->addWidget(privacy);

    if (m_feed)
        connect(m_feed, &Feed::changed, this, &BooksSettings::showState);
    new StatusTick(this, [this] { showState(); });
    showState();
}

BooksFeed *BooksSettings::feed() const
{
    return qobject_cast<BooksFeed *>(m_feed.data());
}

QString BooksSettings::updatedLine(const std::optional<QString> &company, const QString &updated)
{
    const QString line = QStringLiteral("updated ") + updated;
    return company ? *company + QStringLiteral(" · ") + line : line;
}

void BooksSettings::showState()
{
    const BooksFeed *books = feed();
    const OptionalText failure = books ? books->lastError() : OptionalText();
    const OptionalTime updated = books ? books->updatedAt() : OptionalTime();
    const bool hasToken = books && books->hasToken();
    m_token->refresh();
    m_token->setStatus(failure ? CredentialStatus::failed : updated ? CredentialStatus::working : CredentialStatus::unchecked);
    if (failure) {
        m_status->setKind(StatusKind::failed);
        m_status->setText(*failure);
    } else if (updated) {
        m_status->setKind(StatusKind::ok);
        m_status->setText(updatedLine(books->company(), RelativeTime::text(*updated)));
    }
    m_status->setVisible(failure || updated);
    m_waiting->setVisible(!failure && !updated && hasToken);
    m_refresh->setEnabled(hasToken);
}

