/*
 * Builds the GitHub Actions settings pane and keeps it in step with both the stored settings and
 * the feed. The token row reads and writes through the pane context's secret callbacks. The day
 * picker and forks box write to AppSettings, whose change signals come back through showSettings.
 * The feed's changed signal and a repeating tick redraw the token status, status line, waiting
 * note and button through showState. The feed is held by a QPointer and reached through feed(), so
 * every use copes with the feed being gone or not being an ActionsFeed.
 */
#include "feeds/actions/ActionsSettings.h"

#include "core/AppSettings.h"
#include "feeds/FeedHosts.h"
#include "feeds/StatusTick.h"
#include "feeds/actions/ActionsFeed.h"
#include "views/rows/CredentialRow.h"
#include "views/DetailsDisclosure.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/rows/PaneRows.h"
#include "views/RelativeTime.h"
#include "views/labels/StatusLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The picker's choices in days; each item stores its number as data, which the activated handler
// reads back and showSettings looks up.
constexpr qint64 kDayChoices[] = {1, 3, 7, 14};
} // namespace

ActionsSettings::ActionsSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
    , m_status(new StatusLabel(QString(), StatusKind::failed))
    , m_waiting(new Footnote(QStringLiteral("Reads as soon as GitHub Actions is on the bar.")))
    , m_days(nullptr)
    , m_forks(new QCheckBox(QStringLiteral("Include forks")))
    , m_refresh(new QPushButton(QStringLiteral("Refresh Now")))
    , m_asked(new Footnote(QString()))
{
    setObjectName(QStringLiteral("actionsSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *github = new FormSection(QStringLiteral("GitHub"));
    // The secret callback is captured by value, so the row can read without the pane. With no
    // callback the token reads as empty.
    const auto read = [secret = context.secret] { return secret ? secret(ActionsFeed::tokenName) : QString(); };
    // The token is trimmed before it is stored, and the feed is told so it can drop its old
    // results. The redraw then updates the status and the button's enabled state at once.
    const auto write = [this](const QString &value) {
        if (m_context.setSecret)
            m_context.setSecret(ActionsFeed::tokenName, value.trimmed());
        if (ActionsFeed *actions = feed())
            actions->tokenChanged();
        showState();
    };
    m_token = new CredentialRow(QStringLiteral("Token"), CredentialBinding{read, write});
    m_token->setObjectName(QStringLiteral("githubToken"));
    m_token->setSecret(true);
    m_token->setPrompt(QStringLiteral("github_pat_…"));
    m_token->setOptional(false);
    github->addRow(m_token);

    auto *help = new DetailsDisclosure(QStringLiteral("How to make a token"));
    help->addParagraph(QStringLiteral("At ") + FeedHosts::base(FeedHosts::githubWeb).host()
                       + QStringLiteral(": Settings → Developer settings → Personal access tokens → Fine-grained tokens → Generate "
                                        "new token. Name it Quillmor, choose an expiry, set Repository access to All repositories, "
                                        "and under Repository permissions set only Actions to Read-only. GitHub adds Metadata "
                                        "read-only by itself. Quillmor can then see your workflow runs and nothing else."));
    github->addRow(help);
    m_status->setObjectName(QStringLiteral("actionsStatus"));
    m_waiting->setObjectName(QStringLiteral("actionsWaiting"));
    github->addRow(m_status);
    github->addRow(m_waiting);
    // The footer's first half depends on where the context says secrets are kept: a private file
    // or the keyring.
    github->setFooter((context.secretsInFiles ? QStringLiteral("Kept in a private file on this computer")
                                              : QStringLiteral("Kept in this computer's keyring"))
                      + QStringLiteral(" and sent only to GitHub. The bar gets the run names and results, never the token."));
    layout->addWidget(github);

    auto *choices = new FormSection();
    m_days = PaneRows::addPicker(choices, QStringLiteral("Show runs from the last"));
    m_days->setObjectName(QStringLiteral("actionsDays"));
    for (const qint64 days : kDayChoices)
        m_days->addItem(days == 1 ? QStringLiteral("day") : QString::number(days) + QStringLiteral(" days"), days);
    // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so showSettings
    // redrawing the picker never writes the setting back.
    connect(m_days, &QComboBox::activated, this,
            [this](int index) { m_context.settings.setActionsDays(m_days->itemData(index).toLongLong()); });
    m_forks->setObjectName(QStringLiteral("actionsForks"));
    choices->addRow(m_forks);
    // QCheckBox::clicked, like activated, is not emitted by setChecked, so the redraw in
    // showSettings does not echo back into AppSettings.
    connect(m_forks, &QCheckBox::clicked, this, [this](bool on) { m_context.settings.setActionsForks(on); });
    m_refresh->setObjectName(QStringLiteral("actionsRefresh"));
    m_refresh->setAutoDefault(false);
    m_asked->setObjectName(QStringLiteral("actionsRefreshNote"));
    m_asked->setVisible(false);
    auto *refreshRow = new QHBoxLayout;
    refreshRow->addWidget(m_refresh);
    refreshRow->addWidget(m_asked, 1);
    choices->addRow(refreshRow);
    connect(m_refresh, &QPushButton::clicked, this, &ActionsSettings::refreshNow);
    choices->setFooter(QStringLiteral("Every minute while a run is going, otherwise every 3 minutes, and only while GitHub Actions "
                                      "is on the bar. Up to 30 repositories you pushed to recently."));
    layout->addWidget(choices);

    // Any change to these settings, from this pane or elsewhere, redraws both controls.
    connect(&m_context.settings, &AppSettings::actionsDaysChanged, this, &ActionsSettings::showSettings);
    connect(&m_context.settings, &AppSettings::actionsForksChanged, this, &ActionsSettings::showSettings);
    if (m_feed) {
        connect(m_feed, &Feed::changed, this, &ActionsSettings::showState);
        // The pass a press asked for has ended: its outcome is the status line's.
        connect(m_feed, &Feed::changed, m_asked, &QWidget::hide);
    }
    // The tick only redraws; it asks the feed for nothing new, so a relative time like "updated 2
    // minutes ago" moves on between feed changes.
    new StatusTick(this, [this] { showState(); });
    // The first fill, before any signal, so the pane opens showing the current values.
    showSettings();
    showState();
}

ActionsFeed *ActionsSettings::feed() const
{
    // This is null when the feed has been destroyed or is some other Feed type, and callers check
    // for that.
    return qobject_cast<ActionsFeed *>(m_feed.data());
}

QString ActionsSettings::repositoryLine(int count, const QString &updated)
{
    // The count picks the plural: 0 gives "0 repositories", 1 gives "1 repository" and 3 gives "3
    // repositories".
    return QString::number(count) + (count == 1 ? QStringLiteral(" repository") : QStringLiteral(" repositories"))
           + QStringLiteral(" · updated ") + updated;
}

// A failure outranks a successful update. With neither, the status line is hidden and keeps its
// old text. The waiting note shows only when a token is present but the feed has no outcome yet,
// and the refresh button needs a token.
void ActionsSettings::showState()
{
    const ActionsFeed *actions = feed();
    const QString token = m_context.secret ? m_context.secret(ActionsFeed::tokenName) : QString();
    // A token of blanks counts as none, so whitespace alone neither enables Refresh nor shows the
    // waiting note.
    const bool hasToken = !token.trimmed().isEmpty();
    const OptionalText failure = actions ? actions->lastError() : OptionalText();
    const OptionalTime updated = actions ? actions->updatedAt() : OptionalTime();
    m_token->refresh();
    // Failed when the feed reports an error, working after an update, unchecked before either.
    m_token->setStatus(failure ? CredentialStatus::failed : updated ? CredentialStatus::working : CredentialStatus::unchecked);
    if (failure) {
        m_status->setKind(StatusKind::failed);
        m_status->setText(*failure);
    } else if (updated) {
        m_status->setKind(StatusKind::ok);
        m_status->setText(repositoryLine(actions->repoCount(), RelativeTime::text(*updated)));
    }
    m_status->setVisible(failure || updated);
    m_waiting->setVisible(!failure && !updated && hasToken);
    m_refresh->setEnabled(hasToken);
}

// With no ActionsFeed the press does nothing and no note appears.
void ActionsSettings::refreshNow()
{
    ActionsFeed *actions = feed();
    if (!actions)
        return;
    actions->refreshNow();
    // The feed asks GitHub only while the bar wants the page; say which of the two it is, or
    // a press with nothing to show for it looks like a button that does nothing.
    m_asked->setText(actions->wanted() ? QStringLiteral("Asking GitHub…")
                                       : QStringLiteral("Asks GitHub as soon as GitHub Actions is on the bar."));
    // The note stays until the feed's next changed signal hides it, through the connection made in
    // the constructor.
    m_asked->setVisible(true);
}

void ActionsSettings::showSettings()
{
    // A stored value that is not one of the choices gives -1, and index -1 leaves the picker with
    // nothing selected.
    const qsizetype index = m_days->findData(m_context.settings.actionsDays());
    m_days->setCurrentIndex(int(index));
    m_forks->setChecked(m_context.settings.actionsForks());
}
