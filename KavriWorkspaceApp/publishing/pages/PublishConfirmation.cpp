#include "publishing/pages/PublishConfirmation.h"

#include <QLabel>
#include <QPushButton>

PublishConfirmation::PublishConfirmation(const QStringList &foreignPages, std::function<void()> publish, QWidget *parent)
    : QMessageBox(parent)
{
    setObjectName(QStringLiteral("publishConfirmation"));
    setIcon(QMessageBox::Warning);
    setWindowModality(Qt::WindowModal);
    setTextFormat(Qt::PlainText);
    setText(title());
    setInformativeText(message(foreignPages));
    // Page names come from the bar: never read as markup.
    if (auto *informative = findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    m_replace = addButton(QStringLiteral("Replace Pages"), QMessageBox::DestructiveRole);
    m_cancel = addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    setDefaultButton(qobject_cast<QPushButton *>(m_cancel));
    setEscapeButton(m_cancel);
    connect(this, &QMessageBox::buttonClicked, this, [this, publish = std::move(publish)](QAbstractButton *button) {
        if (button == m_replace && publish)
            publish();
    });
}

QString PublishConfirmation::message(const QStringList &foreignPages)
{
    if (foreignPages.isEmpty())
        return QStringLiteral("The bar will have two pages: its Standard page and the Quillmor page, with the knob and key bindings. "
                              "Pages made in the official app would be removed; none were found.");
    return QStringLiteral("These pages were made in the official app and will be removed: ") + foreignPages.join(QStringLiteral(", "))
        + QLatin1Char('.');
}
