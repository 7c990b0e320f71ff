/*
 * Builds the warning box asked before a publish replaces the bar's pages, in two forms that share
 * one private constructor for icon, modality and plain-text setup. The page-list form offers
 * Replace Pages and Cancel, with Cancel as default. The unread form offers Read Pages Again and
 * Cancel. Each form hands its callback to onChosen, which runs it only when the matching button is
 * clicked.
 */
#include "publishing/pages/PublishConfirmation.h"

#include <QLabel>
#include <QPushButton>

PublishConfirmation::PublishConfirmation(QWidget *parent, const QString &text, const QString &informative)
    : QMessageBox(parent)
{
    setObjectName(QStringLiteral("publishConfirmation"));
    setIcon(QMessageBox::Warning);
    setWindowModality(Qt::WindowModal);
    // This covers only the main text; the informative label, which holds the page names, is
    // handled below.
    setTextFormat(Qt::PlainText);
    setText(text);
    setInformativeText(informative);
    // Page names come from the bar: never read as markup.
    if (auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

PublishConfirmation::PublishConfirmation(const QStringList &foreignPages, std::function<void()> publish, QWidget *parent)
    : PublishConfirmation(parent, title(), message(foreignPages))
{
    m_replace = addButton(QStringLiteral("Replace Pages"), QMessageBox::DestructiveRole);
    m_cancel = addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is the default, so pressing Enter alone never replaces pages.
    setDefaultButton(qobject_cast<QPushButton *>(m_cancel));
    setEscapeButton(m_cancel);
    onChosen(m_replace, std::move(publish));
}

PublishConfirmation::PublishConfirmation(std::function<void()> readAgain, QWidget *parent)
    : PublishConfirmation(parent, unreadTitle(), unreadMessage())
{
    m_readAgain = addButton(QStringLiteral("Read Pages Again"), QMessageBox::AcceptRole);
    m_cancel = addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    setDefaultButton(qobject_cast<QPushButton *>(m_readAgain));
    setEscapeButton(m_cancel);
    onChosen(m_readAgain, std::move(readAgain));
}

void PublishConfirmation::onChosen(QAbstractButton *button, std::function<void()> action)
{
    // buttonClicked fires for every button, Cancel included; the captured pointer picks out the
    // one that acts, and an empty action is skipped.
    connect(this, &QMessageBox::buttonClicked, this, [button, action = std::move(action)](QAbstractButton *chosen) {
        if (chosen == button && action)
            action();
    });
}

QString PublishConfirmation::message(const QStringList &foreignPages)
{
    if (foreignPages.isEmpty())
        return QStringLiteral("The bar will have two pages: its Standard page and the Quillmor page, with the knob and key bindings. "
                              "Pages made in the official app would be removed; none were found.");
    // Example: {"Home", "Media"} gives "These pages were made in the official app and will be
    // removed: Home, Media."
    return QStringLiteral("These pages were made in the official app and will be removed: ") + foreignPages.join(QStringLiteral(", "))
        + QLatin1Char('.');
}

QString PublishConfirmation::unreadMessage()
{
    return QStringLiteral("The bar did not say which pages it has, so nobody can tell whether publishing would remove pages made "
                          "in the official app. Nothing was replaced. Make sure the bar is on and connected, then read its pages "
                          "again.");
}
