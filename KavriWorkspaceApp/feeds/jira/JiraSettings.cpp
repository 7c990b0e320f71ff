/*
 * Builds the Jira settings pane and keeps it in step with the stored settings, the secret store
 * and the live JiraFeed. Edits go one way: the site field, the two credential rows and the pickers
 * write to settings or secrets, and credential changes also tell the feed. Changes come back
 * through the settings' change signals, the feed's changed signal and a periodic tick, all of
 * which call showState(). That one method redraws the status line, enables the controls and
 * refills the board picker, and showEvent() tells the feed the pane opened before it too redraws.
 */
#include "feeds/jira/JiraSettings.h"

#include "core/AppSettings.h"
#include "feeds/FeedHosts.h"
#include "feeds/StatusTick.h"
#include "feeds/jira/JiraBoard.h"
#include "feeds/jira/JiraFeed.h"
#include "views/rows/CredentialRow.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/rows/PaneRows.h"
#include "views/RelativeTime.h"
#include "views/labels/StatusLabel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// m_board and m_onlyMine start null and are filled by PaneRows::addPicker below, before anything
// reads them.
JiraSettings::JiraSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
    , m_site(new QLineEdit)
    , m_status(new StatusLabel(QString(), StatusKind::failed))
    , m_signingIn(new Footnote(QStringLiteral("Signing in…")))
    , m_board(nullptr)
    , m_onlyMine(nullptr)
    , m_refresh(new QPushButton(QStringLiteral("Refresh Now")))
{
    setObjectName(QStringLiteral("jiraSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *atlassian = new FormSection(QStringLiteral("Atlassian"));
    m_site->setObjectName(QStringLiteral("jiraSite"));
    m_site->setAccessibleName(QStringLiteral("Site"));
    m_site->setPlaceholderText(QLatin1String(FeedHosts::jiraExampleSite));
    // Example: a placeholder 200 px wide gives a 300 px minimum, so an example site fits with room
    // to spare.
    m_site->setMinimumWidth(m_site->fontMetrics().horizontalAdvance(m_site->placeholderText()) * 3 / 2);
    m_site->setText(context.settings.jiraSite());
    atlassian->addRow(PaneRows::titled(QStringLiteral("Site"), m_site));
    // textEdited fires only on user typing, not on setText(), so syncing the field from settings
    // below does not write back into settings.
    connect(m_site, &QLineEdit::textEdited, this, [this](const QString &text) { m_context.settings.setJiraSite(text); });

    // Each credential row reads its value through m_context.secret, empty when the context has
    // none, and saves through credentialSet().
    const auto binding = [this](const QString &name) {
        return CredentialBinding{[this, name] { return m_context.secret ? m_context.secret(name) : QString(); },
                                 [this, name](const QString &value) { credentialSet(name, value); }};
    };
    m_email = new CredentialRow(QStringLiteral("E-mail"), binding(JiraFeed::emailName));
    m_email->setObjectName(QStringLiteral("jiraEmail"));
    // Only the token row is marked secret; the e-mail is not.
    m_email->setSecret(false);
    m_email->setPrompt(QStringLiteral("you@yourcompany.com"));
    m_email->setOptional(false);
    atlassian->addRow(m_email);
    m_token = new CredentialRow(QStringLiteral("API token"), binding(JiraFeed::tokenName));
    m_token->setObjectName(QStringLiteral("jiraToken"));
    m_token->setSecret(true);
    m_token->setOptional(false);
    atlassian->addRow(m_token);

    auto *help = new DetailsDisclosure(QStringLiteral("How to make an API token"));
    help->addParagraph(QStringLiteral("Sign in at ") + FeedHosts::base(FeedHosts::atlassianAccount).host()
                       + QStringLiteral(" → Security → Create and manage API tokens → Create API token. Name it Quillmor and copy "
                                        "it here. Quillmor only reads boards and cards and never changes anything in Jira."));
    atlassian->addRow(help);
    m_status->setObjectName(QStringLiteral("jiraStatus"));
    m_signingIn->setObjectName(QStringLiteral("jiraSigningIn"));
    atlassian->addRow(m_status);
    atlassian->addRow(m_signingIn);
    // The footer wording follows where the context says secrets are kept.
    atlassian->setFooter((context.secretsInFiles ? QStringLiteral("Kept in a private file on this computer")
                                                 : QStringLiteral("Kept in this computer's keyring"))
                         + QStringLiteral(" and sent only to your Atlassian site. The bar gets the column names and card titles, "
                                          "never the token."));
    layout->addWidget(atlassian);

    auto *choices = new FormSection();
    m_board = PaneRows::addPicker(choices, QStringLiteral("Board"));
    m_board->setObjectName(QStringLiteral("jiraBoard"));
    // The item data is the board id, so choosing the placeholder stores 0.
    connect(m_board, &QComboBox::activated, this,
            [this](int index) { m_context.settings.setJiraBoard(m_board->itemData(index).toLongLong()); });
    m_onlyMine = PaneRows::addPicker(choices, QStringLiteral("Show cards"));
    m_onlyMine->setObjectName(QStringLiteral("jiraOnlyMine"));
    // The item order matters: showState() selects index 1 for only-mine and 0 for all.
    m_onlyMine->addItem(QStringLiteral("All"), false);
    m_onlyMine->addItem(QStringLiteral("Only mine"), true);
    connect(m_onlyMine, &QComboBox::activated, this,
            [this](int index) { m_context.settings.setJiraOnlyMine(m_onlyMine->itemData(index).toBool()); });
    m_refresh->setObjectName(QStringLiteral("jiraRefresh"));
    m_refresh->setAutoDefault(false);
    choices->addRow(m_refresh);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (JiraFeed *jira = feed())
            jira->refreshNow();
    });
    choices->setFooter(QStringLiteral("Every 2 minutes while Jira Board is on the bar. On a scrum board the open sprint; on a kanban "
                                      "board the open cards and what was done in the last 14 days."));
    layout->addWidget(choices);

    // The field is rewritten only when it differs, so a change that came from typing there leaves
    // the field and its cursor alone; the feed is then told, as when the pane opens.
    connect(&m_context.settings, &AppSettings::jiraSiteChanged, this, [this] {
        if (m_site->text() != m_context.settings.jiraSite())
            m_site->setText(m_context.settings.jiraSite());
        if (JiraFeed *jira = feed())
            jira->settingsOpened();
        showState();
    });
    connect(&m_context.settings, &AppSettings::jiraBoardChanged, this, &JiraSettings::showState);
    connect(&m_context.settings, &AppSettings::jiraOnlyMineChanged, this, &JiraSettings::showState);
    // Without a feed the pane still works from settings and secrets, and the rows stay unchecked.
    if (m_feed)
        connect(m_feed, &Feed::changed, this, &JiraSettings::showState);
    // The tick keeps the relative "updated" time in the status line current while nothing else
    // changes.
    new StatusTick(this, [this] { showState(); });
    showState();
}

// Null when the feed has been destroyed (the QPointer clears) or is not a JiraFeed.
JiraFeed *JiraSettings::feed() const
{
    return qobject_cast<JiraFeed *>(m_feed.data());
}

// The value is trimmed before storing, so pasted whitespace never reaches the store; then the feed
// is told and the pane redrawn.
void JiraSettings::credentialSet(const QString &name, const QString &value)
{
    if (m_context.setSecret)
        m_context.setSecret(name, value.trimmed());
    if (JiraFeed *jira = feed())
        jira->credentialsChanged();
    showState();
}

// Parts with nothing to say are dropped: zero columns and an empty updated text leave just "Signed
// in as " and the name.
QString JiraSettings::signedInLine(const QString &name, int columns, const QString &updated)
{
    QStringList parts{QStringLiteral("Signed in as ") + name};
    if (columns > 0)
        parts.append(QString::number(columns) + (columns == 1 ? QStringLiteral(" column") : QStringLiteral(" columns")));
    if (!updated.isEmpty())
        parts.append(QStringLiteral("updated ") + updated);
    return parts.join(QStringLiteral(" · "));
}

// Rebuilt at each redraw: a placeholder with id 0 first, then each board the feed knows, labelled
// with its project when it has one, e.g. "Team board (ABC)".
void JiraSettings::showBoards()
{
    const JiraFeed *jira = feed();
    const QList<JiraFeed::Board> boards = jira ? jira->boards() : QList<JiraFeed::Board>();
    const qint64 chosen = m_context.settings.jiraBoard();
    m_board->clear();
    m_board->addItem(boards.isEmpty() ? QStringLiteral("No boards yet") : QStringLiteral("Choose a board"), qint64(0));
    bool listed = false;
    for (const JiraFeed::Board &board : boards) {
        m_board->addItem(board.project.isEmpty() ? board.name : board.name + QStringLiteral(" (") + board.project + QLatin1Char(')'), board.id);
        listed = listed || board.id == chosen;
    }
    // A saved board the feed does not list still gets an entry, so the picker shows it instead of
    // falling back to the placeholder.
    if (chosen != 0 && !listed)
        m_board->addItem(QStringLiteral("Chosen board"), chosen);
    // With chosen 0 this selects the placeholder. clear() and setCurrentIndex() do not emit
    // activated, so rebuilding never writes the setting.
    m_board->setCurrentIndex(m_board->findData(chosen));
}

void JiraSettings::showState()
{
    const JiraFeed *jira = feed();
    // Secrets are trimmed here as in credentialSet(), so a value of only spaces counts as missing.
    const auto secret = [this](const QString &name) { return m_context.secret ? m_context.secret(name).trimmed() : QString(); };
    const bool hasToken = !secret(JiraFeed::emailName).isEmpty() && !secret(JiraFeed::tokenName).isEmpty();
    const QString siteText = m_context.settings.jiraSite();
    const bool validSite = JiraBoard::host(siteText).has_value();
    const OptionalText failure = jira ? jira->lastError() : OptionalText();
    const OptionalText name = jira ? jira->displayName() : OptionalText();
    // A stored error outranks a known name, and both credential rows share the one status.
    const CredentialStatus status = failure ? CredentialStatus::failed : name ? CredentialStatus::working : CredentialStatus::unchecked;
    for (CredentialRow *row : {m_email, m_token}) {
        row->refresh();
        row->setStatus(status);
    }
    bool showStatus = true;
    // The first case that holds sets the line: an error, then a signed-in summary, then a site
    // hint when credentials are present but a non-empty site does not parse; otherwise the line is
    // hidden.
    if (failure) {
        m_status->setKind(StatusKind::failed);
        m_status->setText(*failure);
    } else if (name) {
        // jira is non-null here, because name is only set when there is a feed.
        const OptionalTime updated = jira->updatedAt();
        m_status->setKind(StatusKind::ok);
        m_status->setText(signedInLine(*name, jira->columnCount(), updated ? RelativeTime::text(*updated) : QString()));
    } else if (hasToken && !siteText.isEmpty() && !validSite) {
        m_status->setKind(StatusKind::failed);
        m_status->setText(QStringLiteral("Enter the site as ") + QLatin1String(FeedHosts::jiraExampleSite) + QLatin1Char('.'));
    } else {
        showStatus = false;
    }
    m_status->setVisible(showStatus);
    // The "Signing in…" note appears only when no status line shows and credentials and a valid
    // site are both present.
    m_signingIn->setVisible(!showStatus && hasToken && validSite);
    // Board choice and refresh both need credentials and a parsable site.
    m_board->setEnabled(hasToken && validSite);
    m_refresh->setEnabled(hasToken && validSite);
    // Set on each redraw so a change made elsewhere shows; setCurrentIndex does not emit
    // activated, so nothing is written back.
    m_onlyMine->setCurrentIndex(m_context.settings.jiraOnlyMine() ? 1 : 0);
    showBoards();
}

// Each time the pane is shown the feed is told and the state is redrawn, on top of the redraws the
// signals and the tick drive.
void JiraSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (JiraFeed *jira = feed())
        jira->settingsOpened();
    showState();
}
