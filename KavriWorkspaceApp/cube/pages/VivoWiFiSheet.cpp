/*
 * Builds the Wi-Fi dialog for one cube: a join section with name and password fields, then a
 * saved-networks section that is rebuilt from the store whenever it may have changed. The
 * constructor prefills the fields from currentNetwork and lists the saved networks. "Use" copies a
 * saved network into the fields. The remove mark asks before forgetting and then relists. Sending
 * passes the fields to the join action and closes. When the dialog finishes, the password is
 * cleared and any open forget question is closed.
 */
#include "cube/pages/VivoWiFiSheet.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "foundation/TextTrim.h"
#include "views/Confirmation.h"
#include "views/FormSection.h"
#include "views/StateView.h"
#include "views/rows/RemoveMark.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize kVivoWiFiSheetSize(480, 440);
constexpr int kVivoWiFiSymbolSide = 16;
} // namespace

// m_sections is created here and filled in the body. The join section goes in first, so the saved
// section that showSaved appends always sits below it.
VivoWiFiSheet::VivoWiFiSheet(QString serial, Actions actions, QWidget *parent)
    : QDialog(parent)
    , m_actions(std::move(actions))
    , m_serial(std::move(serial))
    , m_ssid(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_show(new QCheckBox(QStringLiteral("Show password"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_send(new QPushButton(QStringLiteral("Send to Cube"), this))
    , m_sections(new QVBoxLayout)
{
    setObjectName(QStringLiteral("vivoWiFiSheet"));
    setWindowTitle(QStringLiteral("Cube Wi-Fi"));
    setWindowModality(Qt::WindowModal);
    resize(kVivoWiFiSheetSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // U+2011: the header keeps "Wi-Fi" on one line.
    auto *join = new FormSection(QStringLiteral("Join the cube to a Wi\u2011Fi network"), this);
    auto *fields = new QFormLayout;
    m_ssid->setAccessibleName(QStringLiteral("Network name"));
    fields->addRow(QStringLiteral("Network name"), m_ssid);
    m_password->setAccessibleName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    fields->addRow(QStringLiteral("Password"), m_password);
    join->addRow(fields);
    join->addRow(m_show);
    join->setFooter(QStringLiteral("2.4 GHz only, on the same network as the bar. The password goes to the cube and "
                                   "stays in this computer's keyring."));
    m_sections->setContentsMargins(DesignKit::Spacing::wide, DesignKit::Spacing::wide, DesignKit::Spacing::wide, 0);
    m_sections->setSpacing(DesignKit::Spacing::wide);
    m_sections->addWidget(join);
    layout->addLayout(m_sections);
    layout->addStretch(1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    bar->addStretch(1);
    bar->addWidget(m_cancel);
    bar->addWidget(m_send);
    layout->addLayout(bar);

    // The cube's current network stands ready to be sent again or changed.
    if (const std::optional<DiveVezSession::ModuleWiFi> current = m_actions.currentNetwork ? m_actions.currentNetwork() : std::nullopt) {
        m_ssid->setText(current->ssid);
        m_password->setText(current->password);
    }
    // This runs after the join section is in m_sections, because showSaved appends its section to
    // that layout.
    showSaved();

    // Escape cancels (the dialog's own reject); Return sends.
    m_cancel->setAutoDefault(false);
    m_send->setDefault(true);
    // The fields were prefilled before the textChanged connection below, so that text raised no
    // signal. The button's first state has to be set here.
    m_send->setEnabled(canSend(m_ssid->text()));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, &VivoWiFiSheet::sendTyped);
    // Only the name decides whether Send is enabled, so an empty password can still be sent.
    connect(m_ssid, &QLineEdit::textChanged, this, [this](const QString &text) { m_send->setEnabled(canSend(text)); });
    // One field, one text: only the echo changes.
    connect(m_show, &QCheckBox::toggled, this, [this](bool shown) {
        m_password->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    // What was typed goes with the sheet, even while the dialog object outlives it.
    connect(this, &QDialog::finished, this, [this] {
        // finished comes on accept and on reject alike, so the password leaves the field either
        // way. The QPointer is null when no question is open.
        m_password->clear();
        if (m_forgetQuestion)
            m_forgetQuestion->close();
    });
}

VivoWiFiSheet::~VivoWiFiSheet() = default;

// For example, " \t " trims to empty and gives false, while " home " gives true and is sent with
// its spaces.
bool VivoWiFiSheet::canSend(const QString &ssid)
{
    // Line breaks count as text.
    return !TextTrim::spacesAndTabs(ssid).isEmpty();
}

QString VivoWiFiSheet::networkTitle(const QString &ssid)
{
    // The match is case-sensitive. For example, "AndroidAP12" shows as "DiveVez hotspot
    // (AndroidAP12)", and any other name shows unchanged.
    if (ssid.startsWith(QLatin1String("AndroidAP")))
        return QStringLiteral("DiveVez hotspot (") + ssid + QLatin1Char(')');
    return ssid;
}

QString VivoWiFiSheet::networkSymbol(const QString &ssid)
{
    // This uses the same prefix test as networkTitle, so a row's symbol and its title always
    // agree.
    return ssid.startsWith(QLatin1String("AndroidAP")) ? u"dot.radiowaves.left.and.right"_symbol : u"wifi"_symbol;
}

QList<Store::SavedNetwork> VivoWiFiSheet::readSaved() const
{
    // Saved networks belong to the bar, not to the cube.
    return m_actions.savedNetworks ? m_actions.savedNetworks() : QList<Store::SavedNetwork>();
}

void VivoWiFiSheet::showSaved()
{
    // m_saved is replaced before the rows are built, so saved() lists exactly what the rows show.
    m_saved = readSaved();
    if (m_savedSection) {
        // The old section is hidden now, but its deletion waits for the event loop. Its rows
        // disappear at once even though the widgets live a little longer.
        m_savedSection->hide();
        m_savedSection->deleteLater();
        m_savedSection = nullptr;
    }
    // With nothing saved, no section is built and savedSection() stays null.
    if (m_saved.isEmpty())
        return;
    m_savedSection = new FormSection(QStringLiteral("Networks the cube has joined"), this);
    m_savedSection->setObjectName(QStringLiteral("savedNetworks"));
    for (const Store::SavedNetwork &network : std::as_const(m_saved)) {
        auto *row = new QWidget(m_savedSection);
        row->setObjectName(QStringLiteral("savedNetwork"));
        row->setAccessibleName(network.ssid);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(DesignKit::Spacing::compact);
        auto *symbol = new QLabel(row);
        symbol->setObjectName(QStringLiteral("networkSymbol"));
        symbol->setAccessibleName(networkSymbol(network.ssid));
        symbol->setPixmap(SymbolIcons::icon(networkSymbol(network.ssid)).pixmap(kVivoWiFiSymbolSide, kVivoWiFiSymbolSide));
        line->addWidget(symbol);
        // Network names come from outside: never read as markup.
        auto *name = new QLabel(networkTitle(network.ssid), row);
        name->setObjectName(QStringLiteral("networkName"));
        name->setTextFormat(Qt::PlainText);
        line->addWidget(name, 1);
        auto *use = new QPushButton(QStringLiteral("Use"), row);
        use->setAutoDefault(false);
        // The lambda keeps its own copy, so "Use" still fills the right values after a later
        // showSaved replaces m_saved.
        const Store::SavedNetwork chosen = network;
        connect(use, &QPushButton::clicked, this, [this, chosen] {
            m_ssid->setText(chosen.ssid);
            m_password->setText(chosen.password);
        });
        line->addWidget(use, 0, Qt::AlignVCenter);
        // The name is copied for the same reason, and the remove mark's callback relies on it.
        const QString ssid = network.ssid;
        line->addWidget(new RemoveMark(ssid, [this, ssid] { askToForget(ssid); }, row), 0, Qt::AlignVCenter);
        m_savedSection->addRow(row);
    }
    m_savedSection->setFooter(QStringLiteral("The bar's own hotspot name and password are printed on the bar."));
    m_sections->addWidget(m_savedSection);
}

void VivoWiFiSheet::askToForget(const QString &ssid)
{
    // Only one forget question shows at a time. Further presses on any remove mark are ignored
    // until it closes.
    if (m_forgetQuestion)
        return;
    const Confirmation::Question question{
        QStringLiteral("Forget “") + ssid + QStringLiteral("”?"),
        QStringLiteral("Quillmor forgets this network and its password. The cube stays on the network it is on."),
        QStringLiteral("Forget")};
    m_forgetQuestion = Confirmation::ask(this, question, [this, ssid] {
        // The bar may have changed while the question showed: the action asks again.
        ask(m_actions.forgetNetwork, ssid);
        // The list is read back from the store, so the forgotten network's row goes away without
        // closing the sheet.
        showSaved();
    });
}

void VivoWiFiSheet::sendTyped()
{
    // The name is checked again, so a call with a blank name sends nothing and leaves the sheet
    // open.
    if (!canSend(m_ssid->text()))
        return;
    // The texts must be read before accept(), because accept emits finished, which clears the
    // password field.
    ask(m_actions.join, m_ssid->text(), m_password->text());
    accept();
}
