#include "feeds/teams/TeamsSettings.h"

#include "core/AppSettings.h"
#include "core/SymbolName.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "feeds/PaneContext.h"
#include "feeds/teams/Meetings.h"
#include "feeds/teams/TeamsFeed.h"
#include "views/FormSection.h"
#include "views/labels/StatusLabel.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QSet>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int teamsMaxContacts = 8;

QWidget *teamsWarning(const QString &help, QWidget *parent)
{
    auto *mark = new SymbolView(u"exclamationmark.triangle.fill"_symbol, DesignKit::ColorRole::orange, 14, parent);
    mark->setToolTip(help);
    mark->setAccessibleName(help);
    return mark;
}

// A click on a check box's sentence, set on a label of its own so that it can wrap (a check
// box keeps its text on one line, as wide as the sentence), toggles the box.
class SentenceToggles : public QObject
{
public:
    SentenceToggles(QCheckBox *box, QLabel *sentence)
        : QObject(sentence)
        , m_box(box)
    {
        sentence->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonRelease || !m_box->isEnabled())
            return false;
        m_box->click();
        return true;
    }

private:
    QCheckBox *m_box;
};

// A row of the check box and its sentence, which wraps.
QWidget *wrappingCheckBox(const QString &sentence, QCheckBox *box, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    box->setParent(row);
    box->setAccessibleName(sentence);
    auto *label = new QLabel(sentence, row);
    label->setWordWrap(true);
    new SentenceToggles(box, label);
    line->addWidget(box, 0, Qt::AlignTop);
    line->addWidget(label, 1);
    return row;
}

} // namespace

QWidget *TeamsSettings::make(const PaneContext &context)
{
    return new TeamsSettings(context.settings, qobject_cast<TeamsFeed *>(context.feed.data()), {});
}

TeamsSettings::TeamsSettings(AppSettings &settings, TeamsFeed *feed, Seams seams, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_feed(feed)
    , m_seams(std::move(seams))
{
    if (!m_seams.calendarAccess)
        m_seams.calendarAccess = [] { return CalendarSource::authorization() == CalAuth::authorized; };
    if (!m_seams.calendars)
        m_seams.calendars = &CalendarSource::calendars;
    // The Apps page scrolls its detail; a scroll area of the pane's own would add a second
    // frame of margins and a scroll bar of its own beside the page's.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto *dial = new FormSection(QStringLiteral("Speed dial"), this);
    auto *blocks = new QWidget(dial);
    m_contacts = new QVBoxLayout(blocks);
    m_contacts->setContentsMargins(0, 0, 0, 0);
    dial->addRow(blocks);
    m_add = new QPushButton(QStringLiteral("Add Contact"), dial);
    dial->addRow(m_add);
    dial->setFooter(QStringLiteral(
        "Up to eight people, in this order on the bar. Tap one on the bar, then Call, Video or Chat: Teams opens it on this "
        "computer. With more than one work account in Teams, set Call from to your own address in that organisation: Teams then "
        "switches to that account first. Quillmor finds the organisation from the address's domain at Microsoft (only the "
        "domain is sent). The e-mail addresses stay on this computer."));
    column->addWidget(dial);

    auto *meetings = new FormSection(QStringLiteral("Meetings"), this);
    auto *calendarRows = new QWidget(meetings);
    m_calendarRows = new QVBoxLayout(calendarRows);
    m_calendarRows->setContentsMargins(0, 0, 0, 0);
    meetings->addRow(calendarRows);
    m_allMeetings = new QCheckBox;
    m_allMeetings->setChecked(m_settings.teamsAllMeetings());
    meetings->addRow(wrappingCheckBox(QStringLiteral("Also show meetings without a join link (with other people invited)"), m_allMeetings, meetings));
    m_lastOpened = new StatusLabel(QString(), StatusKind::ok, meetings);
    meetings->addRow(m_lastOpened);
    meetings->setFooter(QStringLiteral(
        "From the calendars on this computer (add your work calendars in Cube Cards → Calendar), read every minute while Teams "
        "is on the bar. Teams, Zoom and Google Meet links are found in the invitation; Join opens them on this computer. "
        "Declined, cancelled and all-day events are left out."));
    column->addWidget(meetings);
    column->addStretch();

    connect(m_add, &QPushButton::clicked, this, &TeamsSettings::addContact);
    connect(m_allMeetings, &QCheckBox::toggled, this, [this](bool on) { m_settings.setTeamsAllMeetings(on); });
    if (m_feed) {
        connect(m_feed, &TeamsFeed::tenantsChanged, this, &TeamsSettings::refreshStatus);
        connect(m_feed, &TeamsFeed::lastOpenedChanged, this, &TeamsSettings::refreshStatus);
    }
    m_calendars = m_seams.calendarAccess() ? m_seams.calendars() : QList<CalendarSource::CalInfo>{};
    rebuildCalendars();
    rebuildContacts();
    if (m_feed)
        m_feed->resolveTenants();
}

QStringList TeamsSettings::accounts() const
{
    QStringList found;
    for (const CalendarSource::CalInfo &calendar : m_calendars) {
        if (Meetings::isEmail(calendar.source) && !found.contains(calendar.source))
            found.append(calendar.source);
    }
    std::sort(found.begin(), found.end());
    return found;
}

void TeamsSettings::move(const QUuid &id, int offset)
{
    QList<TeamsContact> list = m_settings.teamsContacts();
    const auto at = std::find_if(list.begin(), list.end(), [&id](const TeamsContact &c) { return c.id == id; });
    if (at == list.end())
        return;
    const qsizetype from = at - list.begin();
    const qsizetype to = from + offset;
    if (to < 0 || to >= list.size())
        return;
    list.swapItemsAt(from, to);
    m_settings.setTeamsContacts(list);
    rebuildContacts();
}

void TeamsSettings::toggle(const QString &calendarId, bool on)
{
    QStringList chosen = m_settings.teamsCalendars();
    if (chosen.isEmpty()) {
        for (const CalendarSource::CalInfo &calendar : m_calendars)
            chosen << calendar.id;
    }
    QSet<QString> set(chosen.begin(), chosen.end());
    if (on)
        set.insert(calendarId);
    else
        set.remove(calendarId);
    QStringList stored;
    if (set.size() != m_calendars.size()) {
        for (const CalendarSource::CalInfo &calendar : m_calendars) {
            if (set.contains(calendar.id))
                stored << calendar.id;
        }
    }
    m_settings.setTeamsCalendars(stored);
    rebuildCalendars();
}

void TeamsSettings::addContact()
{
    QList<TeamsContact> list = m_settings.teamsContacts();
    if (list.size() >= teamsMaxContacts)
        return;
    list.append(TeamsContact{});
    m_settings.setTeamsContacts(list);
    rebuildContacts();
}

void TeamsSettings::removeContact(const QUuid &id)
{
    QList<TeamsContact> list = m_settings.teamsContacts();
    list.removeIf([&id](const TeamsContact &c) { return c.id == id; });
    m_settings.setTeamsContacts(list);
    rebuildContacts();
}

void TeamsSettings::edit(const QUuid &id, const std::function<void(TeamsContact &)> &change)
{
    QList<TeamsContact> list = m_settings.teamsContacts();
    for (TeamsContact &contact : list) {
        if (contact.id == id)
            change(contact);
    }
    m_settings.setTeamsContacts(list);
    if (m_feed)
        m_feed->resolveTenants();
    refreshStatus();
}

QWidget *TeamsSettings::contactBlock(int index) const
{
    QLayoutItem *item = m_contacts->itemAt(index);
    return item ? item->widget() : nullptr;
}

QList<QCheckBox *> TeamsSettings::calendarToggles() const
{
    QList<QCheckBox *> toggles;
    for (int i = 0; i < m_calendarRows->count(); ++i) {
        if (QWidget *row = m_calendarRows->itemAt(i)->widget())
            toggles << row->findChildren<QCheckBox *>();
    }
    return toggles;
}

void TeamsSettings::rebuildContacts()
{
    while (QLayoutItem *item = m_contacts->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const TeamsContact &contact : m_settings.teamsContacts())
        m_contacts->addWidget(blockOf(contact));
    m_add->setEnabled(m_settings.teamsContacts().size() < teamsMaxContacts);
    if (m_feed)
        m_feed->resolveTenants();
    refreshStatus();
}

QWidget *TeamsSettings::blockOf(const TeamsContact &contact)
{
    const QList<TeamsContact> list = m_settings.teamsContacts();
    auto *block = new QWidget;
    block->setObjectName(contact.id.toString(QUuid::WithoutBraces));
    auto *lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 2, 0, 2);
    lines->setSpacing(6);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    auto *name = new QLineEdit(contact.name, block);
    name->setObjectName(QStringLiteral("name"));
    name->setPlaceholderText(QStringLiteral("Name"));
    name->setMaximumWidth(160);
    auto *email = new QLineEdit(contact.email, block);
    email->setObjectName(QStringLiteral("email"));
    email->setPlaceholderText(QStringLiteral("jane.doe@company.com"));
    QWidget *warning = teamsWarning(QStringLiteral("Not an e-mail address"), block);
    warning->setObjectName(QStringLiteral("emailWarning"));
    auto *up = new QToolButton(block);
    up->setArrowType(Qt::UpArrow);
    up->setAutoRaise(true);
    up->setToolTip(QStringLiteral("Move up"));
    up->setEnabled(!list.isEmpty() && list.first().id != contact.id);
    auto *down = new QToolButton(block);
    down->setArrowType(Qt::DownArrow);
    down->setAutoRaise(true);
    down->setToolTip(QStringLiteral("Move down"));
    down->setEnabled(!list.isEmpty() && list.last().id != contact.id);
    auto *remove = new QToolButton(block);
    remove->setIcon(SymbolIcons::icon(u"minus.circle"_symbol, DesignKit::ColorRole::red));
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Remove"));
    first->addWidget(name);
    first->addWidget(email, 1);
    first->addWidget(warning);
    first->addWidget(up);
    first->addWidget(down);
    first->addWidget(remove);
    lines->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    auto *account = new QLineEdit(contact.account, block);
    account->setObjectName(QStringLiteral("account"));
    account->setPlaceholderText(QStringLiteral("Your account for this person (optional)"));
    second->addWidget(account, 1);
    const QStringList mine = accounts();
    if (!mine.isEmpty()) {
        auto *menuButton = new QToolButton(block);
        menuButton->setObjectName(QStringLiteral("accounts"));
        menuButton->setIcon(SymbolIcons::icon(u"person.crop.circle"_symbol));
        menuButton->setAccessibleName(QStringLiteral("Accounts"));
        menuButton->setToolTip(QStringLiteral("Your accounts on this computer"));
        menuButton->setAutoRaise(true);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(menuButton);
        menu->addAction(QStringLiteral("Whichever account Teams is on"), account, [account] { account->setText(QString()); });
        menu->addSeparator();
        for (const QString &address : mine)
            menu->addAction(address, account, [account, address] { account->setText(address); });
        menuButton->setMenu(menu);
        second->addWidget(menuButton);
    }
    auto *found = new SymbolView(u"checkmark.circle.fill"_symbol, DesignKit::ColorRole::green, 14, block);
    found->setObjectName(QStringLiteral("tenantFound"));
    found->setToolTip(QStringLiteral("Microsoft 365 organisation found"));
    QWidget *none = teamsWarning(QStringLiteral("Not a Microsoft 365 organisation; Teams uses its current account"), block);
    none->setObjectName(QStringLiteral("tenantNone"));
    QWidget *notAddress = teamsWarning(QStringLiteral("Not an e-mail address"), block);
    notAddress->setObjectName(QStringLiteral("accountWarning"));
    auto *looking = new QProgressBar(block);
    looking->setObjectName(QStringLiteral("tenantLooking"));
    looking->setRange(0, 0);
    looking->setMaximumWidth(40);
    looking->setTextVisible(false);
    for (QWidget *w : {static_cast<QWidget *>(found), none, notAddress, static_cast<QWidget *>(looking)})
        second->addWidget(w);
    lines->addLayout(second);

    const QUuid id = contact.id;
    connect(name, &QLineEdit::textEdited, this, [this, id](const QString &text) { edit(id, [&text](TeamsContact &c) { c.name = text; }); });
    connect(email, &QLineEdit::textEdited, this, [this, id](const QString &text) { edit(id, [&text](TeamsContact &c) { c.email = text; }); });
    connect(account, &QLineEdit::textChanged, this, [this, id](const QString &text) {
        edit(id, [&text](TeamsContact &c) { c.account = text; });
    });
    connect(up, &QToolButton::clicked, this, [this, id] { move(id, -1); });
    connect(down, &QToolButton::clicked, this, [this, id] { move(id, +1); });
    connect(remove, &QToolButton::clicked, this, [this, id] { removeContact(id); });
    return block;
}

void TeamsSettings::refreshStatus()
{
    const QList<TeamsContact> list = m_settings.teamsContacts();
    for (int i = 0; i < list.size(); ++i) {
        QWidget *block = contactBlock(i);
        if (!block)
            continue;
        const TeamsContact &contact = list.at(i);
        block->findChild<QWidget *>(QStringLiteral("emailWarning"))->setVisible(!contact.email.isEmpty() && !Meetings::isEmail(contact.email));
        const std::optional<QString> domain = Meetings::domain(contact.account);
        const bool known = domain && m_feed && m_feed->tenants().contains(*domain);
        const QString tenant = known ? m_feed->tenants().value(*domain) : QString();
        block->findChild<QWidget *>(QStringLiteral("tenantFound"))->setVisible(known && !tenant.isEmpty());
        block->findChild<QWidget *>(QStringLiteral("tenantNone"))->setVisible(known && tenant.isEmpty());
        block->findChild<QWidget *>(QStringLiteral("tenantLooking"))->setVisible(domain && !known);
        block->findChild<QWidget *>(QStringLiteral("accountWarning"))->setVisible(!domain && !contact.account.isEmpty());
    }
    const std::optional<QString> opened = m_feed ? m_feed->lastOpened() : std::nullopt;
    m_lastOpened->setText(opened.value_or(QString()));
    m_lastOpened->setVisible(opened.has_value());
}

void TeamsSettings::rebuildCalendars()
{
    while (QLayoutItem *item = m_calendarRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_seams.calendarAccess()) {
        // Calendars here are the files the user chooses for the cards; there is no permission to ask for.
        auto *hint = new QLabel(noCalendarsHint);
        hint->setObjectName(QStringLiteral("noCalendars"));
        hint->setWordWrap(true);
        DesignKit::style(hint, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
        m_calendarRows->addWidget(hint);
        return;
    }
    const QStringList chosen = m_settings.teamsCalendars();
    for (const CalendarSource::CalInfo &calendar : m_calendars) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto *box = new QCheckBox(DesignKit::mnemonicFree(calendar.title), row);
        box->setObjectName(calendar.id);
        box->setAccessibleDescription(calendar.source);
        auto *source = new QLabel(calendar.source, row);
        source->setObjectName(QStringLiteral("calendarSource"));
        source->setTextFormat(Qt::PlainText);
        DesignKit::style(source, DesignKit::ColorRole::secondaryLabel);
        line->addWidget(box);
        line->addWidget(source, 1);
        QPixmap dot(9, 9);
        dot.fill(Qt::transparent);
        {
            QPainter paint(&dot);
            paint.setRenderHint(QPainter::Antialiasing);
            paint.setPen(Qt::NoPen);
            paint.setBrush(QColor::fromRgbF(float(calendar.rgb[0]), float(calendar.rgb[1]), float(calendar.rgb[2])));
            paint.drawEllipse(dot.rect());
        }
        box->setIcon(QIcon(dot));
        box->setChecked(chosen.isEmpty() || chosen.contains(calendar.id));
        connect(box, &QCheckBox::toggled, this, [this, id = calendar.id](bool on) {
            // Rebuilt by toggle(): leave this box's own signal first.
            QMetaObject::invokeMethod(this, [this, id, on] { toggle(id, on); }, Qt::QueuedConnection);
        });
        m_calendarRows->addWidget(row);
    }
}
