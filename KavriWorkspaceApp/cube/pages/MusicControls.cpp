#include "cube/pages/MusicControls.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "views/labels/StatusLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr const char *kMusicSymbolProperty = "quillmorSymbol";
constexpr int kMusicSymbolSide = 16;
} // namespace

MusicControls::MusicControls(Binding binding, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(binding.actions))
    , m_view(this, [this] { showNowPlaying(); })
    , m_title(new QLabel(this))
    , m_artist(new QLabel(this))
{
    setObjectName(QStringLiteral("musicControls"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(DesignKit::Spacing::regular);
    // Track names come from whatever player plays: never read as markup.
    m_title->setTextFormat(Qt::PlainText);
    QFont medium = m_title->font();
    medium.setWeight(QFont::Medium);
    m_title->setFont(medium);
    m_artist->setTextFormat(Qt::PlainText);
    DesignKit::style(m_artist, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    stack->addWidget(m_title);
    stack->addWidget(m_artist);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(DesignKit::Spacing::regular);
    stack->addLayout(row);
    const auto add = [this, row](const QString &symbol, const QString &label) {
        QToolButton *button = addButton(symbol, label);
        row->addWidget(button);
        return button;
    };
    m_previous = add(u"backward.fill"_symbol, QStringLiteral("Previous track"));
    m_playPause = add(u"play.fill"_symbol, QStringLiteral("Play"));
    m_next = add(u"forward.fill"_symbol, QStringLiteral("Next track"));
    m_quieter = add(u"speaker.wave.1.fill"_symbol, QStringLiteral("Quieter"));
    m_louder = add(u"speaker.wave.3.fill"_symbol, QStringLiteral("Louder"));
    row->addStretch(1);
    m_noPlayer = new StatusLabel(QStringLiteral("No music player is running on this computer, so nothing took the press."),
                                 StatusKind::attention, this);
    m_noPlayer->setObjectName(QStringLiteral("musicNoPlayer"));
    m_noPlayer->setVisible(false);
    stack->addWidget(m_noPlayer);

    connect(m_previous, &QToolButton::clicked, this, [this] { transport(AppleMusic::previousTrackScript); });
    connect(m_playPause, &QToolButton::clicked, this, [this] { transport(AppleMusic::playPauseScript); });
    connect(m_next, &QToolButton::clicked, this, [this] { transport(AppleMusic::nextTrackScript); });
    connect(m_quieter, &QToolButton::clicked, this, [this] { stepVolume(-volumeStep); });
    connect(m_louder, &QToolButton::clicked, this, [this] { stepVolume(volumeStep); });
    m_view.bind(binding);
}

MusicControls::~MusicControls() = default;

QString MusicControls::symbolOf(const QToolButton *button)
{
    return button->property(kMusicSymbolProperty).toString();
}

QToolButton *MusicControls::addButton(const QString &symbol, const QString &label)
{
    auto *button = new QToolButton(this);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(kMusicSymbolSide, kMusicSymbolSide));
    button->setIcon(SymbolIcons::icon(symbol));
    button->setProperty(kMusicSymbolProperty, symbol);
    button->setAccessibleName(label);
    button->setToolTip(DesignKit::toolTip(label));
    return button;
}

void MusicControls::showNowPlaying()
{
    const AppleMusic::NowPlaying &now = m_view.state();
    m_title->setText(now.hasTrack ? now.title : QStringLiteral("Nothing playing"));
    // A single space keeps the line's height while nothing plays.
    m_artist->setText(now.hasTrack ? now.artist : QStringLiteral(" "));
    const QString symbol = now.isPlaying ? u"pause.fill"_symbol : u"play.fill"_symbol;
    const QString label = now.isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play");
    m_playPause->setIcon(SymbolIcons::icon(symbol));
    m_playPause->setProperty(kMusicSymbolProperty, symbol);
    m_playPause->setAccessibleName(label);
    m_playPause->setToolTip(DesignKit::toolTip(label));
}

QCoro::Task<bool> MusicControls::findPlayer(QDBusConnection bus)
{
    QPointer<MusicControls> self(this);
    // Without a player a command is only a log line: the press would show nothing at all.
    auto asking = AppleMusic::hasPlayer(bus);
    const bool found = co_await std::move(asking);
    if (self)
        m_noPlayer->setVisible(!found);
    co_return found;
}

QCoro::Task<> MusicControls::transport(QString script)
{
    QPointer<MusicControls> self(this);
    // The command and the read choose the player by the same steps on one connection, the
    // command a step ahead: the player gets the command before the read. The command goes
    // out at once, so a press still reaches the player when the controls close right after.
    const std::optional<QDBusConnection> bus = m_bus;
    if (bus)
        AppleMusic::run(script, *bus);
    else
        AppleMusic::run(script);
    auto reading = bus ? AppleMusic::nowPlaying(*bus) : AppleMusic::nowPlaying();
    const AppleMusic::NowPlaying now = co_await std::move(reading);
    if (!self)
        co_return;
    auto finding = findPlayer(bus.value_or(QDBusConnection::sessionBus()));
    co_await std::move(finding);
    if (!self)
        co_return;
    // The area stores and announces only a value that differs.
    ask(m_actions.storeNowPlaying, now);
}

void MusicControls::stepVolume(int step)
{
    m_volumeSteps.append(step);
    if (!m_volumeRunning)
        runVolumeSteps(); // runs on by itself
}

QCoro::Task<> MusicControls::runVolumeSteps()
{
    QPointer<MusicControls> self(this);
    m_volumeRunning = true;
    // Each step reads the volume and writes it moved: two at once would both read the
    // same volume and one press would be lost.
    while (self && !m_volumeSteps.isEmpty()) {
        const int step = m_volumeSteps.takeFirst();
        const QDBusConnection bus = m_bus.value_or(QDBusConnection::sessionBus());
        auto moving = AppleMusic::adjustVolume(step, bus);
        co_await std::move(moving);
        if (!self)
            co_return;
        auto finding = findPlayer(bus);
        const bool found = co_await std::move(finding);
        if (!self)
            co_return;
        if (!found)
            m_volumeSteps.clear(); // the presses queued behind it would find none either
    }
    if (self)
        m_volumeRunning = false;
}
