/*
 * Builds the log switch, a status line, the show and clear buttons, a hidden failure note and a
 * details text. reload reads the log's switch state and file size, then refresh redraws from that
 * cached size, the activity hooks and the log's recent lines. Switching, confirming a clear and
 * showing the section all end in reload. refresh alone serves changes to the activity list.
 */
#include "settings/PrivacySettingsSection.h"

#include "views/labels/StatusLabel.h"

#include "design/DesignKit.h"
#include "foundation/WireLog.h"
#include "views/Confirmation.h"
#include "views/DetailsDisclosure.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

PrivacySettingsSection::PrivacySettingsSection(WireLog &log, Activity activity, FileManager files, QWidget *parent)
    : QWidget(parent)
    , m_log(log)
    , m_activity(std::move(activity))
    , m_files(std::move(files))
    , m_switch(new QCheckBox(QStringLiteral("Keep a diagnostic log"), this))
    , m_status(new QLabel(this))
    , m_show(new QPushButton(QStringLiteral("Show in File Manager"), this))
    , m_clear(new QPushButton(QStringLiteral("Clear Log and Activity…"), this))
{
    // Plain text, so a status line is never read as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_clear->setToolTip(QStringLiteral("Empties the log file and the Activity list on this computer. Nothing on the bar changes."));

    auto *statusRow = new QFormLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addRow(QStringLiteral("Log"), m_status);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_show);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    auto *details = new DetailsDisclosure(QStringLiteral("Details"), this);
    details->addParagraph(QStringLiteral(
        "While on, Quillmor keeps every message to and from the bar (the Logs page) and the Activity list, for "
        "troubleshooting. Keys, tokens and passwords are always removed, places are rounded to about 10 km and "
        "Wi\u2011Fi names shortened. Lines older than 7 days are dropped and the file stays under 2 MB. While off, "
        "nothing is kept."));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignKit::Spacing::regular);
    layout->addWidget(m_switch);
    layout->addLayout(statusRow);
    layout->addLayout(buttons);
    // Stays hidden until showFile fails. The text is selectable so the user can copy the path.
    m_showFailure = new StatusLabel(QString(), StatusKind::failed, this);
    m_showFailure->setObjectName(QStringLiteral("showFailure"));
    m_showFailure->textLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_showFailure->hide();
    layout->addWidget(m_showFailure);
    layout->addWidget(details);

    // clicked fires only when the user clicks, so reload setting the switch never calls setLogging
    // again.
    connect(m_switch, &QCheckBox::clicked, this, &PrivacySettingsSection::setLogging);
    connect(m_show, &QPushButton::clicked, this, &PrivacySettingsSection::showFile);
    connect(m_clear, &QPushButton::clicked, this, &PrivacySettingsSection::askToClear);
    // Shows the log's real state as soon as the section is built.
    reload();
}

// No since and size 0 give "Off · empty". Size 1023 gives "1023 B on disk". Sizes are divided by
// 1024 with truncation, so 1535 gives "1 KB on disk". The start time is converted to local time
// and written in the locale's short date and time formats.
QString PrivacySettingsSection::statusLine(const std::optional<QDateTime> &since, qint64 size, const QLocale &locale)
{
    QString state = QStringLiteral("Off");
    if (since) {
        const QDateTime local = since->toLocalTime();
        state = QStringLiteral("On since ") + locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                + locale.toString(local.time(), QLocale::ShortFormat);
    }
    QString amount = QStringLiteral("empty");
    if (size >= 1024)
        amount = QString::number(size / 1024) + QStringLiteral(" KB on disk");
    else if (size > 0)
        amount = QString::number(size) + QStringLiteral(" B on disk");
    return state + QStringLiteral(" · ") + amount;
}

void PrivacySettingsSection::reload()
{
    // The only place the size is read. refresh and statusLine use this cached value.
    m_size = m_log.fileSize();
    // Blocks the switch's signals while its state is set from the log, and unblocks them at the
    // end of the scope.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(m_log.enabled());
    refresh();
}

void PrivacySettingsSection::refresh()
{
    m_status->setText(statusLine(m_log.enabledSince(), m_size));
    // There is nothing to show while the file is empty.
    m_show->setEnabled(m_size != 0);
    // If the isEmpty hook is missing, the activity list counts as empty.
    const bool activityEmpty = !m_activity.isEmpty || m_activity.isEmpty();
    // Clearing stays enabled while any of the file, the activity list or the log's recent lines
    // holds something.
    m_clear->setEnabled(m_size != 0 || !activityEmpty || !m_log.recent().isEmpty());
}

QMessageBox *PrivacySettingsSection::clearQuestion() const
{
    return m_question;
}

// Turning logging off also empties the activity list when a clear hook is given; turning it on
// leaves the list alone.
void PrivacySettingsSection::setLogging(bool on)
{
    m_log.setEnabled(on);
    if (!on && m_activity.clear)
        m_activity.clear();
    // Switching on wrote its first line; make sure it is on disk before the size is read.
    m_log.flush();
    reload();
}

void PrivacySettingsSection::showFile()
{
    // Hides an earlier failure before a new attempt.
    m_showFailure->hide();
    const QString path = m_log.filePath();
    // The outcome arrives in a callback. Either selecting the file or opening its folder counts as
    // success.
    m_files.showItem(path, this, [this, path](FileManager::Outcome outcome) {
        if (outcome.selected || outcome.opened)
            return;
        // Said where the user clicked, with the path to open by hand.
        m_showFailure->setText(QStringLiteral("No file manager answered. The log is ") + path + QLatin1Char('.'));
        m_showFailure->show();
    });
}

void PrivacySettingsSection::askToClear()
{
    // Prevents a second dialog while one is open. The QPointer becomes null once the box is
    // destroyed.
    if (m_question && m_question->isVisible())
        return;
    // Only confirming the dialog runs the clear. The log is emptied, then the activity list, then
    // reload picks up the new size.
    m_question = Confirmation::ask(this,
                                   {QStringLiteral("Clear the log and Activity?"),
                                    QStringLiteral("The log file and the Activity list on this computer are emptied. Nothing on "
                                                   "the bar changes."),
                                    QStringLiteral("Clear")},
                                   [this] {
                                       m_log.clear();
                                       if (m_activity.clear)
                                           m_activity.clear();
                                       reload();
                                   });
}

// Reloads on every show, so the size snapshot is fresh whenever the tab reappears.
void PrivacySettingsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reload();
}
