#include "feeds/walk/WalkSettings.h"

#include "core/AppSettings.h"
#include "feeds/walk/WalkCard.h"
#include "feeds/walk/WalkFeed.h"
#include "foundation/Timing.h"
#include "views/FormSection.h"
#include "views/RelativeTime.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/RemoveMark.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>

#include <cmath>

namespace {
const QString kWalksFooter = QStringLiteral(
    "The first walk is due when the reminders start, the next one this long after the last walk ended. Outside these hours the bar "
    "stays quiet. The best moment is the first free gap in your calendars long enough for a walk, a dry one when the rain allows; "
    "during a meeting the bar waits until it is over. The rain is asked for at the location under Settings → Location & Units, "
    "rounded to about 100 m, every 15 minutes while Walk is on the bar.");
const QString kBusyFooter = QStringLiteral(
    "Only when you are busy is used, never what the meeting is: events marked free, declined, cancelled and all-day ones don't count.");
const QString kLogFooter = QStringLiteral(
    "On the bar: Going now when you leave, Back home when you are back, or Walked already afterwards. Undo calls off a walk going on "
    "or removes one logged in the past hour. The log stays on this computer, 60 days.");
// Calendars here are the files the user chooses for the cards; there is no permission to ask for.
const QString kNoCalendars = QStringLiteral(
    "No calendars to read, so walks are not fitted around meetings. The calendars are the folders or .ics files you choose in "
    "Cube Cards → Calendar.");

QString hourText(qint64 hour)
{
    return QString::asprintf("%02d:00", int(hour % 24));
}

// A combo box of `labels` showing `current`; a value outside them shows as one more,
// disabled entry, so the stored value stays until the user picks one of the choices.
template<typename T>
QComboBox *choices(const QList<T> &values, const std::function<QString(T)> &label, T current)
{
    auto *box = new QComboBox;
    for (const T &value : values)
        box->addItem(label(value), QVariant::fromValue(value));
    int index = int(values.indexOf(current));
    if (index < 0) {
        box->addItem(label(current), QVariant::fromValue(current));
        index = box->count() - 1;
        if (auto *model = qobject_cast<QStandardItemModel *>(box->model()))
            model->item(index)->setEnabled(false);
    }
    box->setCurrentIndex(index);
    return box;
}

// A filled circle in a calendar's colour.
QLabel *colourDot(const std::array<double, 3> &rgb)
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2])));
        painter.drawEllipse(QRectF(0, 0, 18, 18));
    }
    pixmap.setDevicePixelRatio(2);
    auto *dot = new QLabel;
    dot->setPixmap(pixmap);
    return dot;
}

void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        else if (QLayout *inner = item->layout())
            clear(inner);
        delete item;
    }
}
} // namespace

const QList<double> &WalkSettings::hourChoices()
{
    static const QList<double> list{2, 2.5, 3, 3.5, 4, 5, 6, 8};
    return list;
}

const QList<qint64> &WalkSettings::minuteChoices()
{
    static const QList<qint64> list{15, 20, 30, 45, 60, 90};
    return list;
}

QString WalkSettings::hoursLabel(double hours)
{
    if (hours == std::round(hours))
        return QString::number(qint64(hours)) + QStringLiteral(" hours");
    return QString::asprintf("%.1f hours", hours);
}

QStringList WalkSettings::toggled(const QStringList &chosen, const QList<CalendarSource::CalInfo> &calendars, const QString &id, bool on)
{
    QSet<QString> set;
    if (!chosen.isEmpty())
        set = QSet<QString>(chosen.begin(), chosen.end());
    else
        for (const CalendarSource::CalInfo &calendar : calendars)
            set.insert(calendar.id);
    if (on)
        set.insert(id);
    else
        set.remove(id);
    if (set.size() == calendars.size())
        return {};
    QStringList list;
    for (const CalendarSource::CalInfo &calendar : calendars) {
        if (set.contains(calendar.id))
            list.append(calendar.id);
    }
    return list;
}

QString WalkSettings::summary(const WalkLog &log, const QDateTime &now)
{
    const auto seconds = [](const QDateTime &a, const QDateTime &b) { return double(a.msecsTo(b)) / 1000.0; };
    if (log.walking)
        return QStringLiteral("Out walking for ") + Walks::duration(seconds(*log.walking, now)) + QLatin1Char('.');
    if (log.walks.isEmpty())
        return QStringLiteral("No walks logged yet.");
    const WalkLog::Walk &last = log.walks.last();
    return QStringLiteral("Last walk ended ") + RelativeTime::text(last.end, now) + QStringLiteral(", ")
           + Walks::duration(seconds(last.start, last.end)) + QLatin1Char('.');
}

WalkSettings::WalkSettings(const PaneContext &context, Seams seams, QWidget *parent)
    : QWidget(parent)
    , m_settings(context.settings)
    , m_feed(context.feed)
    , m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("walkSettings"));
    if (!m_seams.calendars)
        m_seams.calendars = &CalendarSource::calendars;
    if (!m_seams.authorization)
        m_seams.authorization = &CalendarSource::authorization;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(walksSection());

    m_busySection = new FormSection(QStringLiteral("Busy from these calendars"));
    m_busySection->setObjectName(QStringLiteral("walkBusy"));
    m_busyBox = new QWidget;
    new QVBoxLayout(m_busyBox);
    m_busyBox->layout()->setContentsMargins(0, 0, 0, 0);
    m_busySection->addRow(m_busyBox);
    m_busySection->setFooter(kBusyFooter);
    layout->addWidget(m_busySection);

    auto *log = new FormSection(QStringLiteral("Log"));
    auto *status = new QVBoxLayout;
    status->setSpacing(4);
    m_summary = new StatusLabel(QString(), StatusKind::ok);
    m_summary->setObjectName(QStringLiteral("walkSummary"));
    m_error = new StatusLabel(QString(), StatusKind::failed);
    m_error->setObjectName(QStringLiteral("walkError"));
    status->addWidget(m_summary);
    status->addWidget(m_error);
    log->addRow(status);

    auto *buttons = new QHBoxLayout;
    m_going = new QPushButton(QStringLiteral("Going Now"));
    m_walked = new QPushButton(QStringLiteral("Walked Already"));
    m_back = new QPushButton(QStringLiteral("Back Home"));
    m_undo = new QPushButton(QStringLiteral("Undo"));
    m_going->setObjectName(QStringLiteral("walkGoing"));
    m_walked->setObjectName(QStringLiteral("walkWalked"));
    m_back->setObjectName(QStringLiteral("walkBack"));
    m_undo->setObjectName(QStringLiteral("walkUndo"));
    for (QPushButton *button : {m_going, m_walked, m_back, m_undo}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    log->addRow(buttons);
    connect(m_going, &QPushButton::clicked, this, [this] { if (WalkFeed *f = feed()) f->startWalk(); });
    connect(m_walked, &QPushButton::clicked, this, [this] { if (WalkFeed *f = feed()) f->walkedAlready(); });
    connect(m_back, &QPushButton::clicked, this, [this] { if (WalkFeed *f = feed()) f->finish(Timing::now()); });
    connect(m_undo, &QPushButton::clicked, this, [this] { if (WalkFeed *f = feed()) f->undo(); });

    auto *recent = new QWidget;
    recent->setObjectName(QStringLiteral("walkRecent"));
    m_recent = new QVBoxLayout(recent);
    m_recent->setContentsMargins(0, 0, 0, 0);
    log->addRow(recent);
    log->setFooter(kLogFooter);
    layout->addWidget(log);
    layout->addStretch();

    if (WalkFeed *f = feed()) {
        connect(f, &WalkFeed::logChanged, this, &WalkSettings::showLog);
        connect(f, &WalkFeed::lastErrorChanged, this, &WalkSettings::showStatus);
        connect(f, &WalkFeed::updatedAtChanged, this, &WalkSettings::showStatus);
    }
    m_tick.setInterval(Timing::msecs(statusEvery));
    connect(&m_tick, &QTimer::timeout, this, &WalkSettings::showStatus);
    m_tick.start();
    showCalendars();
    showLog();
}

WalkFeed *WalkSettings::feed() const
{
    return qobject_cast<WalkFeed *>(m_feed.data());
}

FormSection *WalkSettings::walksSection()
{
    auto *section = new FormSection(QStringLiteral("Walks"));
    auto *form = new QFormLayout;

    auto *dog = new QLineEdit(m_settings.walkDog());
    dog->setObjectName(QStringLiteral("walkDog"));
    dog->setPlaceholderText(QStringLiteral("Name on the bar"));
    connect(dog, &QLineEdit::textEdited, this, [this](const QString &text) { m_settings.setWalkDog(text); });
    form->addRow(QStringLiteral("Dog's name"), dog);

    QComboBox *hours = choices<double>(hourChoices(), &WalkSettings::hoursLabel, m_settings.walkHours());
    hours->setObjectName(QStringLiteral("walkHours"));
    connect(hours, &QComboBox::activated, this, [this, hours](int index) {
        if (index < hourChoices().size())
            m_settings.setWalkHours(hours->itemData(index).toDouble());
    });
    form->addRow(QStringLiteral("A walk every"), hours);

    QComboBox *minutes = choices<qint64>(minuteChoices(), [](qint64 m) { return QString::number(m) + QStringLiteral(" minutes"); },
                                         m_settings.walkMinutes());
    minutes->setObjectName(QStringLiteral("walkMinutes"));
    connect(minutes, &QComboBox::activated, this, [this, minutes](int index) {
        if (index < minuteChoices().size())
            m_settings.setWalkMinutes(minutes->itemData(index).toLongLong());
    });
    form->addRow(QStringLiteral("A walk takes"), minutes);

    auto *from = new QComboBox;
    from->setObjectName(QStringLiteral("walkFrom"));
    for (qint64 hour = 0; hour <= 23; ++hour)
        from->addItem(hourText(hour), hour);
    from->setCurrentIndex(from->findData(m_settings.walkFrom()));
    connect(from, &QComboBox::activated, this, [this, from](int index) { m_settings.setWalkFrom(from->itemData(index).toLongLong()); });
    auto *to = new QComboBox;
    to->setObjectName(QStringLiteral("walkTo"));
    for (qint64 hour = 1; hour <= 24; ++hour)
        to->addItem(hourText(hour), hour);
    to->setCurrentIndex(to->findData(m_settings.walkTo()));
    connect(to, &QComboBox::activated, this, [this, to](int index) { m_settings.setWalkTo(to->itemData(index).toLongLong()); });
    auto *hoursRow = new QHBoxLayout;
    hoursRow->addWidget(from);
    hoursRow->addWidget(new QLabel(QStringLiteral("until")));
    hoursRow->addWidget(to);
    hoursRow->addStretch();
    form->addRow(QStringLiteral("Reminders from"), hoursRow);

    auto *rain = new QCheckBox(QStringLiteral("Show the rain (Open-Meteo, at your location)"));
    rain->setObjectName(QStringLiteral("walkWeather"));
    rain->setChecked(m_settings.walkWeather());
    connect(rain, &QCheckBox::toggled, this, [this](bool on) { m_settings.setWalkWeather(on); });
    form->addRow(rain);

    section->addRow(form);
    section->setFooter(kWalksFooter);
    return section;
}

void WalkSettings::toggle(const QString &id, bool on)
{
    m_settings.setWalkCalendars(toggled(m_settings.walkCalendars(), m_calendars, id, on));
    showCalendars();
}

void WalkSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_calendarsLoaded) {
        m_calendarsLoaded = true;
        m_calendars = m_seams.calendars();
        showCalendars();
    }
}

void WalkSettings::showCalendars()
{
    clear(m_busyBox->layout());
    if (m_seams.authorization() != CalAuth::authorized) {
        auto *note = new QLabel(kNoCalendars);
        note->setObjectName(QStringLiteral("walkNoCalendars"));
        note->setWordWrap(true);
        note->setTextFormat(Qt::PlainText);
        note->setForegroundRole(QPalette::PlaceholderText);
        m_busyBox->layout()->addWidget(note);
        return;
    }
    const QStringList chosen = m_settings.walkCalendars();
    for (const CalendarSource::CalInfo &calendar : std::as_const(m_calendars)) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto *box = new QCheckBox(calendar.title);
        box->setObjectName(QStringLiteral("calendar:") + calendar.id);
        box->setChecked(chosen.isEmpty() || chosen.contains(calendar.id));
        line->addWidget(box);
        line->addWidget(colourDot(calendar.rgb));
        auto *source = new QLabel(calendar.source);
        source->setTextFormat(Qt::PlainText);
        source->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(source);
        line->addStretch();
        const QString id = calendar.id;
        connect(box, &QCheckBox::clicked, this, [this, id](bool on) { QMetaObject::invokeMethod(this, [this, id, on] { toggle(id, on); }, Qt::QueuedConnection); });
        m_busyBox->layout()->addWidget(row);
    }
}

void WalkSettings::showStatus()
{
    const WalkFeed *f = feed();
    const WalkLog log = f ? f->log() : WalkLog{};
    m_summary->setText(summary(log, Timing::now()));
    const OptionalText error = f ? f->lastError() : std::nullopt;
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
}

void WalkSettings::showLog()
{
    showStatus();
    const WalkFeed *f = feed();
    const WalkLog log = f ? f->log() : WalkLog{};
    const bool walking = log.walking.has_value();
    m_going->setVisible(!walking);
    m_walked->setVisible(!walking);
    m_back->setVisible(walking);
    m_undo->setEnabled(f && WalkCard::canUndo(log, Timing::now()));

    clear(m_recent);
    const QLocale locale;
    const QString format = QStringLiteral("ddd ") + locale.timeFormat(QLocale::ShortFormat);
    for (qsizetype i = log.walks.size() - 1; i >= 0 && i >= log.walks.size() - 8; --i) {
        const WalkLog::Walk walk = log.walks.at(i);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("walkRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *when = new QLabel(locale.toString(walk.start.toLocalTime(), format));
        line->addWidget(when);
        auto *length = new QLabel(Walks::duration(double(walk.start.msecsTo(walk.end)) / 1000.0));
        length->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(length);
        line->addStretch();
        auto *remove = new RemoveMark(when->text(), [this, walk] {
            QMetaObject::invokeMethod(this, [this, walk] { if (WalkFeed *f = feed()) f->remove(walk); }, Qt::QueuedConnection);
        });
        remove->setToolTip(QStringLiteral("Remove"));
        line->addWidget(remove);
        m_recent->addWidget(row);
    }
}
