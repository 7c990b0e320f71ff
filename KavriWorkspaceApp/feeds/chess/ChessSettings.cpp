#include "feeds/chess/ChessSettings.h"

#include "core/AppSettings.h"
#include "design/DesignKit.h"
#include "feeds/FeedHosts.h"
#include "feeds/StatusTick.h"
#include "feeds/chess/Chess.h"
#include "feeds/chess/ChessFeed.h"
#include "views/FormSection.h"
#include "views/RelativeTime.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/PaneRows.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The setting without the blanks around it; line breaks stay, so a lone one reads as
// something that is not a name.
QString withoutBlanks(const QString &text)
{
    const auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f' && c != QChar(0x85) && c != QChar(0x2028) && c != QChar(0x2029); };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}
} // namespace

ChessSettings::ChessSettings(const PaneContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_feed(context.feed)
    , m_user(new QLineEdit)
    , m_status(new StatusLabel(QString(), StatusKind::failed))
    , m_waiting(new QLabel(QStringLiteral("Reads as soon as Chess is on the bar.")))
    , m_puzzle(new QCheckBox(QStringLiteral("Show the puzzle of the day")))
    , m_refresh(new QPushButton(QStringLiteral("Refresh Now")))
{
    setObjectName(QStringLiteral("chessSettings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *account = new FormSection(QStringLiteral("Chess.com"));
    m_user->setObjectName(QStringLiteral("chessUser"));
    m_user->setAccessibleName(QStringLiteral("Username"));
    m_user->setPlaceholderText(QStringLiteral("Your Chess.com username"));
    m_user->setMinimumWidth(m_user->fontMetrics().horizontalAdvance(m_user->placeholderText()) * 3 / 2);
    m_user->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    account->addRow(PaneRows::titled(QStringLiteral("Username"), m_user));
    connect(m_user, &QLineEdit::textEdited, this, [this](const QString &text) { m_context.settings.setChessUser(text); });

    auto *status = new QWidget;
    auto *lines = new QVBoxLayout(status);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    m_status->setObjectName(QStringLiteral("chessStatus"));
    m_waiting->setObjectName(QStringLiteral("chessWaiting"));
    m_waiting->setTextFormat(Qt::PlainText);
    m_waiting->setWordWrap(true);
    DesignKit::style(m_waiting, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    lines->addWidget(m_status);
    lines->addWidget(m_waiting);
    account->addRow(status);
    account->setFooter(QStringLiteral("Chess.com's public data: no password or key, and nothing is sent but the username. Daily games "
                                      "every 90 seconds, ratings every 10 minutes and finished games every 5 minutes, only while "
                                      "Chess is on the bar. Live games show once they are finished; Chess.com doesn't publish "
                                      "games in progress except daily ones."));
    layout->addWidget(account);

    auto *choices = new FormSection();
    m_puzzle->setObjectName(QStringLiteral("chessPuzzle"));
    choices->addRow(m_puzzle);
    connect(m_puzzle, &QCheckBox::clicked, this, [this](bool on) { m_context.settings.setChessPuzzle(on); });
    m_refresh->setObjectName(QStringLiteral("chessRefresh"));
    m_refresh->setAutoDefault(false);
    choices->addRow(m_refresh);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_feed)
            m_feed->refreshNow();
    });
    choices->setFooter(QStringLiteral("On the bar: tap the board for the next game, a game in the list to show it, a rating for its "
                                      "chart, and the puzzle chip to solve the puzzle by tapping a piece and then its square."));
    layout->addWidget(choices);

    connect(&m_context.settings, &AppSettings::chessUserChanged, this, &ChessSettings::showSettings);
    connect(&m_context.settings, &AppSettings::chessPuzzleChanged, this, &ChessSettings::showSettings);
    if (m_feed)
        connect(m_feed, &Feed::changed, this, &ChessSettings::showState);
    new StatusTick(this, [this] { showState(); });
    showSettings();
}

ChessFeed *ChessSettings::feed() const
{
    return qobject_cast<ChessFeed *>(m_feed.data());
}

void ChessSettings::showState()
{
    const QString typed = withoutBlanks(m_context.settings.chessUser());
    const bool valid = Chess::cleanUsername(typed, QString::fromLatin1(FeedHosts::chessWebsite)).has_value();
    const OptionalText failure = m_feed ? m_feed->lastError() : OptionalText();
    const OptionalTime updated = m_feed ? m_feed->updatedAt() : OptionalTime();
    bool showStatus = true;
    if (!typed.isEmpty() && !valid) {
        m_status->setKind(StatusKind::failed);
        m_status->setText(QStringLiteral("That isn't a Chess.com username."));
    } else if (failure) {
        m_status->setKind(StatusKind::failed);
        m_status->setText(*failure);
    } else if (updated) {
        QString line = QStringLiteral("updated ") + RelativeTime::text(*updated);
        const ChessFeed *chess = feed();
        if (chess && chess->summary() && !chess->summary()->isEmpty())
            line += QStringLiteral(" \u00B7 ") + *chess->summary();
        m_status->setKind(StatusKind::ok);
        m_status->setText(line);
    } else {
        showStatus = false;
    }
    m_status->setVisible(showStatus);
    m_waiting->setVisible(!showStatus && !typed.isEmpty());
    m_refresh->setEnabled(valid);
}

void ChessSettings::showSettings()
{
    const QString user = m_context.settings.chessUser();
    if (m_user->text() != user)
        m_user->setText(user);
    m_puzzle->setChecked(m_context.settings.chessPuzzle());
    showState();
}
