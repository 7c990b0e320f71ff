#pragma once

#include <QMessageBox>
#include <QStringList>

#include <functional>

// The question before a publish replaces the bar's pages: window-modal, opened with open()
// so nothing waits on it. "Replace Pages" publishes; either button closes it. When the bar's
// pages could not be read, nobody can weigh what a publish would remove: then it says so and
// offers to read them again, never to replace them.
class PublishConfirmation : public QMessageBox
{
    Q_OBJECT
public:
    // `foreignPages`: the names of the bar's pages that the publish would remove.
    PublishConfirmation(const QStringList &foreignPages, std::function<void()> publish, QWidget *parent);
    // The bar's pages could not be read: "Read Pages Again" calls `readAgain`.
    PublishConfirmation(std::function<void()> readAgain, QWidget *parent);

    static QString title() { return QStringLiteral("Replace the bar's pages?"); }
    static QString message(const QStringList &foreignPages);
    static QString unreadTitle() { return QStringLiteral("The bar's pages could not be read"); }
    static QString unreadMessage();
    // Null in the form that does not offer it.
    QAbstractButton *replaceButton() const { return m_replace; }
    QAbstractButton *readAgainButton() const { return m_readAgain; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    PublishConfirmation(QWidget *parent, const QString &text, const QString &informative);
    // Runs `action` when `button` is chosen.
    void onChosen(QAbstractButton *button, std::function<void()> action);

    QAbstractButton *m_replace = nullptr;
    QAbstractButton *m_readAgain = nullptr;
    QAbstractButton *m_cancel = nullptr;
};
