/*
 * Builds a self-deleting, window-modal warning box whose title and message are both plain text.
 * Cancel is its default and escape button. The callback runs only when the destructive button is
 * clicked.
 */
#include "views/Confirmation.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace Confirmation {

QMessageBox *ask(QWidget *parent, const Question &question, std::function<void()> confirmed)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(question.title);
    box->setInformativeText(question.message);
    // setTextFormat reaches the title only; the message label would guess rich text from
    // names that come from outside.
    if (auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        message->setTextFormat(Qt::PlainText);
    QPushButton *act = box->addButton(question.destructive, QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both choose Cancel, so the destructive action needs an explicit click.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The callback is moved into a lambda whose context is the box, so it is released along with
    // the box. A null callback is skipped.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [act, confirmed = std::move(confirmed)](QAbstractButton *button) {
        if (button == act && confirmed)
            confirmed();
    });
    // open() returns at once; the box is handed back so the caller can close it early.
    box->open();
    return box;
}

} // namespace Confirmation
