#pragma once

#include <QMessageBox>
#include <QStringList>

#include <functional>

// The question before a publish replaces the bar's pages: window-modal, opened with open()
// so nothing waits on it. "Replace Pages" publishes; either button closes it.
class PublishConfirmation : public QMessageBox
{
    Q_OBJECT
public:
    // `foreignPages`: the names of the bar's pages that the publish would remove.
    PublishConfirmation(const QStringList &foreignPages, std::function<void()> publish, QWidget *parent);

    static QString title() { return QStringLiteral("Replace the bar's pages?"); }
    static QString message(const QStringList &foreignPages);
    QAbstractButton *replaceButton() const { return m_replace; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    QAbstractButton *m_replace;
    QAbstractButton *m_cancel;
};
