/*
 * A dialog with an address field, a hidden refusal line, Cancel and Connect. Connect is enabled
 * only while canConnect finds more than spaces and tabs. Pressing it checks the trimmed text with
 * BarAddress::refusal. The sheet then either shows the refusal and stays open, or emits
 * connectRequested with the untrimmed text. It never closes itself after a request; only Cancel or
 * Esc reject it.
 */
#include "mainwindow/connect/ConnectByAddressSheet.h"

#include "design/DesignKit.h"
#include "foundation/TextTrim.h"
#include "protocol/BarAddress.h"
#include "views/FormSection.h"
#include "views/labels/StatusLabel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kConnectByAddressSheetWidth = 380;
} // namespace

bool ConnectByAddressSheet::canConnect(const QString &text)
{
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    }
    return false;
}

ConnectByAddressSheet::ConnectByAddressSheet(QWidget *parent)
    : QDialog(parent)
    , m_field(new QLineEdit(this))
    , m_refusal(new StatusLabel(QString(), StatusKind::failed, this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_connect(new QPushButton(QStringLiteral("Connect"), this))
{
    setObjectName(QStringLiteral("connectByAddressSheet"));
    setWindowTitle(QStringLiteral("Connect by address"));
    setFixedWidth(kConnectByAddressSheetWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *section = new FormSection(QStringLiteral("Connect by address"), this);
    auto *row = new QFormLayout;
    // The placeholder is only a hint; the field itself starts empty.
    m_field->setPlaceholderText(QStringLiteral("192.168.1.50"));
    m_field->setAccessibleName(QStringLiteral("IP address"));
    row->addRow(QStringLiteral("IP address"), m_field);
    section->addRow(row);
    m_refusal->setObjectName(QStringLiteral("addressRefusal"));
    // The refusal stays hidden until a Connect press is refused.
    m_refusal->hide();
    section->addRow(m_refusal);
    section->setFooter(QStringLiteral("The bar shows its address under Settings → Network."));
    auto *form = new QVBoxLayout;
    form->setContentsMargins(Spacing::wide, Spacing::wide, Spacing::wide, 0);
    form->addWidget(section);
    layout->addLayout(form);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(Spacing::wide, Spacing::wide, Spacing::wide, Spacing::wide);
    bar->addStretch(1);
    bar->addWidget(m_cancel);
    bar->addWidget(m_connect);
    layout->addLayout(bar);

    // Esc cancels (the dialog's own reject); Return connects.
    m_cancel->setAutoDefault(false);
    // Connect starts disabled because the field is empty. Return presses it once text enables it.
    m_connect->setDefault(true);
    m_connect->setEnabled(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_connect->setEnabled(canConnect(text));
        // Any edit hides the last refusal, since it was about the earlier text.
        m_refusal->hide();
    });
    connect(m_connect, &QPushButton::clicked, this, &ConnectByAddressSheet::connectTyped);
}

void ConnectByAddressSheet::connectTyped()
{
    const QString typed = m_field->text();
    // Trimming is used only for the check. For example, " host " is checked as "host" but emitted
    // as " host ".
    if (const std::optional<QString> refusal = BarAddress::refusal(TextTrim::spacesAndTabs(typed))) {
        m_refusal->setText(*refusal);
        m_refusal->show();
        return;
    }
    // The sheet does not accept here, so closing it is left to the listener.
    Q_EMIT connectRequested(typed);
}
