#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// The user's browser in a loopback sign-in: it takes the addresses the code opens (as the
// http and https handler of QDesktopServices while it lives, so no real browser starts),
// keeps the names of each sign-in page's query in their order, and answers like a user on
// the provider's page: it sends the redirect GET to the "redirect_uri" with the page's
// "state" and a code and scope, or a refusal, or nothing at all.
class FakeSignInBrowser : public QObject
{
    Q_OBJECT
public:
    enum class User {
        approves, // "?code=…&state=…&scope=…"
        refuses,  // "?error=access_denied&state=…"
        ignores,  // the page stays open: no redirect
    };

    FakeSignInBrowser();
    ~FakeSignInBrowser() override;

    // What the user does on the next pages, and what the approval carries.
    User user = User::approves;
    QString code = QStringLiteral("browser-code");
    QString scope = QStringLiteral("read,activity:read_all");

    // Opens through QDesktopServices, as the feed's context does on a desktop.
    static std::function<bool(const QUrl &)> opener();

    QList<QUrl> opened;
    // The query names of each opened page, in the order sent.
    QList<QStringList> queryNames;
    // The HTTP status of each redirect the listener answered (0 when it answered nothing).
    QList<int> redirectStatus;

public Q_SLOTS:
    void open(const QUrl &url);

private:
    void redirect(const QUrl &to);

    QNetworkAccessManager *m_manager;
};
