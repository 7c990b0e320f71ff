/*
 * Builds the Bars settings tab: a Paired bars section with one row per bar plus Add and Forget
 * buttons, and a This bar section with the launcher version, the module list and a Find Modules
 * button beside a spinner. setState() is the only way the content changes. It rebuilds the rows
 * only when the bar list differs, then refreshes the labels and buttons. Presses leave as signals;
 * Forget first goes through a confirmation box.
 */
#include "settings/BarsSettingsPane.h"

#include "design/DesignKit.h"
#include "views/Confirmation.h"
#include "views/FormSection.h"
#include "views/labels/Spinner.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Labels here hold bar names, serials and addresses, so they are set to plain text.
QLabel *barsPlainLabel(const QString &text = {})
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

BarsSettingsPane::BarsSettingsPane(QWidget *parent)
    : SettingsPane(height, parent)
    , m_list(new QVBoxLayout)
    , m_empty(barsPlainLabel(QStringLiteral("No DiveVez paired yet.")))
    , m_add(new QPushButton(QStringLiteral("Add Bar…")))
    , m_forget(new QPushButton)
    , m_launcherRow(new QWidget)
    , m_launcher(barsPlainLabel())
    , m_modules(barsPlainLabel())
    , m_find(new QPushButton)
    , m_spinner(new Spinner)
{
    FormSection *paired = addSection(QStringLiteral("Paired bars"));
    DesignKit::style(m_empty, DesignKit::ColorRole::secondaryLabel);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(DesignKit::Spacing::regular);
    m_list->addWidget(m_empty);
    // Bar rows are appended to m_list after m_empty, which stays first and is only hidden or
    // shown.
    paired->addRow(m_list);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_forget);
    buttons->addStretch(1);
    paired->addRow(buttons);
    paired->setFooter(QStringLiteral("Forgetting removes this computer's pairing key; the bar itself is not changed."));

    FormSection *thisBar = addSection(QStringLiteral("This bar"));
    auto *launcher = new QFormLayout(m_launcherRow);
    launcher->setContentsMargins(0, 0, 0, 0);
    launcher->addRow(QStringLiteral("Launcher"), m_launcher);
    thisBar->addRow(m_launcherRow);
    auto *modules = new QFormLayout;
    m_modules->setWordWrap(true);
    modules->addRow(QStringLiteral("Modules"), m_modules);
    thisBar->addRow(modules);
    auto *find = new QHBoxLayout;
    find->addWidget(m_find);
    find->addWidget(m_spinner);
    find->addStretch(1);
    thisBar->addRow(find);
    thisBar->setFooter(QStringLiteral("Tap the bar's screen first so sleeping modules answer. The scan takes about 16 seconds."));

    connect(m_add, &QPushButton::clicked, this, &BarsSettingsPane::addRequested);
    connect(m_forget, &QPushButton::clicked, this, &BarsSettingsPane::askToForget);
    connect(m_find, &QPushButton::clicked, this, &BarsSettingsPane::findModulesRequested);
    // Starts from the empty state so every label, button and the spinner begin consistent with it.
    setState({});
}

QString BarsSettingsPane::modulesText(const QStringList &modules)
{
    // Example: {"Knob", "Keys"} gives "Knob, Keys"; an empty list gives the placeholder.
    return modules.isEmpty() ? QStringLiteral("None found yet") : modules.join(QStringLiteral(", "));
}

QString BarsSettingsPane::forgetTitle(const std::optional<QString> &name)
{
    // Example: "Desk" gives "Forget Desk?"; with no name, the generic question.
    return name ? QStringLiteral("Forget ") + *name + QLatin1Char('?') : QStringLiteral("Forget this bar?");
}

void BarsSettingsPane::setState(const State &state)
{
    // m_built forces a build on the first call even when its bar list equals the default. Later
    // calls keep the existing rows, and their buttons, while only other fields change.
    const bool rowsChanged = !m_built || state.bars != m_state.bars;
    m_state = state;
    m_built = true;
    if (rowsChanged)
        rebuildRows();
    m_forget->setVisible(state.selectedName.has_value());
    // The text is set even while the button is hidden; with no selection it reads as empty quotes.
    m_forget->setText(QStringLiteral("Forget \u201C") + state.selectedName.value_or(QString()) + QStringLiteral("\u201D…"));
    m_launcherRow->setVisible(state.launcher.has_value());
    m_launcher->setText(state.launcher.value_or(QString()));
    m_modules->setText(modulesText(state.modules));
    m_find->setText(state.isWorking ? QStringLiteral("Looking for Modules…") : QStringLiteral("Find Modules"));
    // Searching needs a selected bar and no search already under way.
    m_find->setEnabled(!state.isWorking && state.selectedName.has_value());
    m_spinner->setVisible(state.isWorking);
}

QMessageBox *BarsSettingsPane::forgetQuestion() const
{
    return m_question;
}

void BarsSettingsPane::askToForget()
{
    // A second press while the box is open does nothing. The QPointer turns null once the box is
    // destroyed, which allows a new one.
    if (m_question && m_question->isVisible())
        return;
    m_question = Confirmation::ask(this,
                                   {forgetTitle(m_state.selectedName),
                                    QStringLiteral("Quillmor removes its pairing key for this bar. The bar itself is not "
                                                   "changed; you can pair it again later."),
                                    QStringLiteral("Forget")},
                                   [this] { Q_EMIT forgetConfirmed(); });
}

void BarsSettingsPane::rebuildRows()
{
    // Later, not now: the press of a row's own "Use" button may have led here.
    for (QWidget *old : std::as_const(m_rows)) {
        // Hidden first so the row leaves the screen at once, before its deferred deletion.
        old->hide();
        m_list->removeWidget(old);
        old->deleteLater();
    }
    m_rows.clear();
    for (const Bar &bar : m_state.bars) {
        QWidget *row = barRow(bar);
        m_list->addWidget(row);
        m_rows << row;
    }
    // The note shows only while there are no bars.
    m_empty->setVisible(m_state.bars.isEmpty());
}

QWidget *BarsSettingsPane::barRow(const Bar &bar)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(barsPlainLabel(bar.name));
    // Address and serial share one line, as "<address> · <serial>", and are selectable so they can
    // be copied.
    QLabel *detail = barsPlainLabel(bar.address + QStringLiteral(" · ") + bar.serial);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    DesignKit::style(detail, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    // The bar in use gets a label instead of a button, so it cannot be requested again.
    if (bar.inUse) {
        QLabel *inUse = barsPlainLabel(QStringLiteral("In use"));
        inUse->setObjectName(QStringLiteral("inUse"));
        DesignKit::style(inUse, DesignKit::ColorRole::secondaryLabel);
        layout->addWidget(inUse);
    } else {
        auto *use = new QPushButton(QStringLiteral("Use"));
        use->setObjectName(QStringLiteral("use"));
        // The serial is captured by value, so the button keeps working after the Bar it came from
        // is gone.
        connect(use, &QPushButton::clicked, this, [this, serial = bar.serial] { Q_EMIT useRequested(serial); });
        layout->addWidget(use);
    }
    return row;
}
