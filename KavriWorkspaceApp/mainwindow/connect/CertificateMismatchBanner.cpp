/*
 * Shows a failure sentence, advice and two buttons, all fed by a pull source. refresh calls the
 * Source and applies its State, including whether the whole banner shows. Either button opens a
 * window-modal question through ask. Only the question's destructive button makes the banner emit
 * pairAgainConfirmed or forgetConfirmed, with the serial as it stood when the question opened. At
 * most one question is open at a time, and refresh rejects it once the state no longer shows the
 * banner.
 */
#include "mainwindow/connect/CertificateMismatchBanner.h"

#include "design/DesignKit.h"
#include "views/labels/StatusLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

CertificateMismatchBanner::CertificateMismatchBanner(QWidget *parent)
    : QWidget(parent)
    , m_sentence(new StatusLabel(QString(), StatusKind::failed, this))
    , m_pairAgain(new QPushButton(QStringLiteral("Pair Again…"), this))
    , m_forget(new QPushButton(QStringLiteral("Forget DiveVez…"), this))
{
    setObjectName(QStringLiteral("certificateMismatch"));
    // AlternateBase fill sets the banner apart from the page behind it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Spacing::wide, Spacing::relaxed, Spacing::wide, Spacing::relaxed);
    layout->setSpacing(Spacing::compact);
    layout->addWidget(m_sentence);
    auto *advice = new QLabel(QStringLiteral("If the bar was reset or its software replaced, pair it again. If you do "
                                             "not know why, forget it: another device may be answering at its address."),
                              this);
    advice->setTextFormat(Qt::PlainText);
    advice->setWordWrap(true);
    DesignKit::style(advice, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    layout->addWidget(advice);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_forget);
    buttons->addWidget(m_pairAgain);
    layout->addLayout(buttons);
    // Neither button becomes the default button that Return would press.
    m_pairAgain->setAutoDefault(false);
    m_forget->setAutoDefault(false);

    connect(m_pairAgain, &QPushButton::clicked, this, [this] {
        // The question's title uses barName as it is at the moment of the click.
        ask(QStringLiteral("Pair again with ") + m_state.barName + QStringLiteral("?"),
            QStringLiteral("Quillmor replaces the certificate it recorded for this DiveVez with the one it shows now, "
                           "once you tap Approve on the bar's screen. Until then the recorded one stays."),
            QStringLiteral("Pair Again"), &CertificateMismatchBanner::pairAgainConfirmed);
    });
    connect(m_forget, &QPushButton::clicked, this, [this] {
        ask(QStringLiteral("Forget ") + m_state.barName + QStringLiteral("?"),
            QStringLiteral("Quillmor forgets this DiveVez with its token, its recorded certificate and its module "
                           "lists. You can pair it again later."),
            QStringLiteral("Forget"), &CertificateMismatchBanner::forgetConfirmed);
    });
    // The banner starts hidden; only a refresh whose state has shown set makes it visible.
    hide();
}

void CertificateMismatchBanner::setSource(Source source)
{
    // Refreshing at once makes the banner follow the new source without waiting for the next
    // refresh call.
    m_source = std::move(source);
    refresh();
}

void CertificateMismatchBanner::refresh()
{
    // Without a source, the default State hides the banner, empties the sentence and rejects any
    // open question.
    m_state = m_source ? m_source() : State{};
    m_sentence->setText(m_state.sentence);
    // Only Pair Again waits while work runs; Forget stays enabled.
    m_pairAgain->setEnabled(!m_state.isWorking);
    setVisible(m_state.shown);
    // A question about a bar that meanwhile connected or went is no longer asked.
    if (!m_state.shown && m_question)
        m_question->reject();
}

void CertificateMismatchBanner::ask(const QString &title, const QString &informative, const QString &confirm,
                                    void (CertificateMismatchBanner::*confirmed)(const QString &))
{
    // A second click while a question is open does nothing. m_question is a QPointer, so it
    // returns to null once the box is deleted.
    if (m_question)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::NoButton, window());
    // The box deletes itself once it closes, which sets m_question back to null for the next ask.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(informative);
    QPushButton *yes = box->addButton(confirm, QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Cancel is the default, so Return does not confirm a destructive action.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    // The serial is captured now, so a refresh that changes m_state before the answer cannot send
    // the confirmation to another bar.
    const QString serial = m_state.serial;
    connect(box, &QMessageBox::finished, this, [this, box, yes, serial, confirmed] {
        // finished also fires for Cancel, Esc and a reject from refresh. In those cases
        // clickedButton is not the confirm button, so nothing is emitted.
        if (box->clickedButton() == yes)
            Q_EMIT(this->*confirmed)(serial);
    });
    m_question = box;
    // open() returns at once. The answer arrives only through the finished connection above.
    box->open();
}
