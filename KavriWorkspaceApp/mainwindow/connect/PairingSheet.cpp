/*
 * A modal dialog for a pairing wait. It shows a spinner until the attempt has a start time, then a
 * CountdownRing with the seconds left, plus the model's prompt. refresh() pulls a State, picks the
 * stacked page and starts a one-second ticker. The ticker keeps calling refresh until no start
 * time is present, and refresh then stops it. reject() does nothing, so only finish() closes the
 * sheet; finish() stops the ticker and accepts.
 */
#include "mainwindow/connect/PairingSheet.h"

#include "design/DesignKit.h"
#include "foundation/Timing.h"
#include "mainwindow/connect/CountdownRing.h"
#include "views/labels/Spinner.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kPairingSheetWidth = 360;
constexpr int kPairingSheetInset = 32;
constexpr double kRedrawSeconds = 1;
} // namespace

int PairingSheet::remaining(const QDateTime &startedAt, const QDateTime &now)
{
    // Whole seconds gone, the fraction dropped; a start in the future counts as just now.
    const qint64 gone = qMax<qint64>(0, startedAt.msecsTo(now) / 1000);
    return int(qMax<qint64>(0, kApprovalSeconds - gone));
}

PairingSheet::PairingSheet(QWidget *parent)
    : QDialog(parent)
    , m_countdown(new QStackedWidget(this))
    , m_spinner(new Spinner(m_countdown))
    , m_ring(new CountdownRing(kApprovalSeconds, m_countdown))
    , m_prompt(new QLabel(this))
{
    setObjectName(QStringLiteral("pairingSheet"));
    setWindowTitle(QStringLiteral("Pairing"));
    // The title bar has no close button; with the empty reject(), the user has no way to dismiss
    // the sheet.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setFixedWidth(kPairingSheetWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPairingSheetInset, kPairingSheetInset, kPairingSheetInset, kPairingSheetInset);
    layout->setSpacing(Spacing::wide);
    // SetFixedSize makes the dialog follow its content's size, so a longer prompt makes it taller.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *spinnerBox = new QWidget(m_countdown);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_countdown->addWidget(spinnerBox);
    m_countdown->addWidget(m_ring);
    // The stack takes the ring's 64×64 size, so switching between spinner and ring does not shift
    // the layout.
    m_countdown->setFixedSize(m_ring->sizeHint());
    layout->addWidget(m_countdown, 0, Qt::AlignHCenter);

    auto *headline = new QLabel(QStringLiteral("Tap Approve on the bar's screen"), this);
    DesignKit::style(headline, DesignKit::FontRole::headline);
    layout->addWidget(headline, 0, Qt::AlignHCenter);

    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignHCenter);
    // The prompt width is the sheet width minus both insets (360 − 64 = 296), which gives word
    // wrap a definite width.
    m_prompt->setFixedWidth(kPairingSheetWidth - 2 * kPairingSheetInset);
    DesignKit::style(m_prompt, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
    layout->addWidget(m_prompt, 0, Qt::AlignHCenter);

    m_ticker.setInterval(Timing::msecs(kRedrawSeconds));
    connect(&m_ticker, &QTimer::timeout, this, &PairingSheet::refresh);
    // With no source the State is empty, so the spinner page shows and the ticker stays stopped.
    refresh();
}

void PairingSheet::setSource(Source source)
{
    m_source = std::move(source);
    refresh();
}

void PairingSheet::refresh()
{
    const State s = m_source ? m_source() : State{};
    m_prompt->setText(s.pairingPrompt.value_or(QString()));
    if (!s.pairingStartedAt) {
        // Index 0 is the spinner box and 1 is the ring, in the order they were added in the
        // constructor.
        m_countdown->setCurrentIndex(0);
        m_ticker.stop();
        return;
    }
    m_countdown->setCurrentIndex(1);
    // The seconds left are counted from the start at each redraw, never counted down.
    m_ring->setRemaining(remaining(*s.pairingStartedAt, Timing::now()));
    // The ticker is started once; later refreshes coming from the ticker leave it running.
    if (!m_ticker.isActive())
        m_ticker.start();
}

void PairingSheet::reject()
{
    // Esc and the close button land here: the attempt runs on until the model ends it.
}

void PairingSheet::finish()
{
    // The ticker is stopped before done(), so no tick refreshes a closed sheet.
    m_ticker.stop();
    QDialog::done(QDialog::Accepted);
}
