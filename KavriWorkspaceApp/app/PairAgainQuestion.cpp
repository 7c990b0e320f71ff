/*
 * Asks whether to forget the bar and pair again after its certificate changed, showing the first
 * 16 characters of both fingerprints. "Cancel" is the default and the escape button. The answer is
 * delivered exactly once, through whichever comes first: the box finishing or the box being
 * destroyed.
 */
#include "app/PairAgainQuestion.h"

#include "window/MainWindow.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace PairAgainQuestion {

// The first 16 characters followed by "…", or "none" when no fingerprint is known.
QString shortFingerprint(const QString &sha256)
{
    if (sha256.isEmpty())
        return QStringLiteral("none");
    return sha256.left(16) + QStringLiteral("…");
}

QString informativeText(const QString &pinned, const QString &presented)
{
    return QStringLiteral("Recorded at pairing: ") + shortFingerprint(pinned) + QStringLiteral("\nPresented now: ")
        + shortFingerprint(presented)
        + QStringLiteral("\n\nPair again only if you reset or replaced the bar. A changed certificate can also mean "
                         "that someone on the network is intercepting the connection.");
}

QMessageBox *ask(const QString &pinned, const QString &presented, std::function<void(bool forget)> answer)
{
    QWidget *host = MainWindow::find();
    auto *box = new QMessageBox(host);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Forget this bar and pair again?"));
    box->setInformativeText(informativeText(pinned, presented));
    // The informative label is found by Qt's internal object name; when found, it is set to plain
    // text like the main text.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *forget = box->addButton(QStringLiteral("Forget & Pair Again"), QMessageBox::DestructiveRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Shared by both handlers; std::exchange empties it on the first call, so the second handler
    // finds nothing to call.
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(answer));
    QObject::connect(box, &QMessageBox::finished, box, [box, forget, pending] {
        if (const auto reply = std::exchange(*pending, {}))
            reply(box->clickedButton() == forget);
    });
    // A box destroyed without finishing, for example together with its host window, answers false.
    QObject::connect(box, &QObject::destroyed, [pending] {
        if (const auto reply = std::exchange(*pending, {}))
            reply(false);
    });
    // With a main window the box is modal to that window only; without one it blocks the whole
    // application, but it never waits here.
    if (host) {
        box->open(); // modal to the main window only
    } else {
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }
    return box;
}

} // namespace PairAgainQuestion
