#pragma once

#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/FeedContext.h"
#include "feeds/books/BooksFeed.h"
#include "foundation/Store.h"
#include "support/LoopbackHttpStub.h"
#include "support/MemorySecretStore.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace BooksFixture {

inline const QString kSession = QStringLiteral("/v1/session");
inline const QString kLedger = QStringLiteral("/v1/ledger");
inline const QString kAdministration = QStringLiteral("/v1/administration");
inline const QString kBalances = QStringLiteral("/v1/ledger/balances");
inline const QString kOutstanding = QStringLiteral("/v1/mutation/invoice/outstanding");

inline QString booksQuery(const LoopbackHttpStub::Request &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.queryItems()) {
        if (key == name)
            return QUrl::fromPercentEncoding(value);
    }
    return QString();
}

// A books feed over the stub: revenue 8000, costs 4000 and a bank account 1100, every period
// answering the same balances (revenue 1000, costs 300, the bank 2500), one overdue debtor
// invoice of 1234 and no creditors.
struct BooksHarness {
    LoopbackHttpStub stub;
    QTemporaryDir folder;
    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
    std::unique_ptr<Store> store;
    std::unique_ptr<AppSettings> settings;
    bool wanted = true;
    std::unique_ptr<BooksFeed> feed;
    QByteArray ledgers = R"({"items":[{"id":1,"code":"8000","description":"Omzet","category":"VW"},
        {"id":2,"code":"4000","description":"Kosten","category":"VW"},
        {"id":3,"code":"1100","description":"Bank","category":"FIN"}],"count":3})";
    QByteArray balances = R"({"items":[{"code":"8000","balance":-1000},{"code":"4000","balance":300},{"code":"1100","balance":2500}]})";
    QByteArray debtors = R"({"items":[{"invoiceNumber":"F1","company":"Acme","date":"2026-01-02","outstandingAmount":1234}],"count":1})";
    QByteArray creditors = R"({"items":[],"count":0})";

    explicit BooksHarness(const QString &token = QStringLiteral("tok-1"), std::optional<QUrl> base = std::nullopt)
    {
        if (!token.isEmpty())
            keyring->put(Store::account(BooksFeed::tokenName), token);
        store = std::make_unique<Store>(folder.path() + QStringLiteral("/store"), keyring);
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, folder.path());
        stub.route(kSession, LoopbackHttpStub::json(R"({"token":"session-1","expiresIn":3600})"));
        stub.respond(kLedger, [this](const LoopbackHttpStub::Request &) { return LoopbackHttpStub::json(ledgers); });
        stub.route(kAdministration, LoopbackHttpStub::json(R"({"items":[{"company":" Tavelmoor BV\t"}]})"));
        stub.respond(kBalances, [this](const LoopbackHttpStub::Request &) { return LoopbackHttpStub::json(balances); });
        stub.respond(kOutstanding, [this](const LoopbackHttpStub::Request &request) {
            return LoopbackHttpStub::json(booksQuery(request, "credDeb") == u"D" ? debtors : creditors);
        });
        FeedContext context;
        context.pageId = QStringLiteral("books");
        context.settings = [this] { return settings.get(); };
        context.pageWanted = [this] { return wanted; };
        context.secret = [this](const QString &name) { return store->loadSecret(name).value_or(QString()); };
        context.setSecret = [this](const QString &name, const QString &value) { store->saveSecret(value, name, true); };
        feed = std::make_unique<BooksFeed>(context, BooksFeed::Seams{base.value_or(stub.url(QString())), nullptr});
    }

    // Has the loop make its next regular pass now rather than after its 900-s wait: the
    // page is unwanted for an idle pass, then wanted again.
    void nextPass()
    {
        QTRY_COMPARE(feed->lastWait(), 900.0);
        wanted = false;
        feed->wake()->signal();
        QTRY_COMPARE(feed->lastWait(), 600.0);
        wanted = true;
        feed->wake()->signal();
    }

    QList<LoopbackHttpStub::Request> asked(const QString &path) const
    {
        QList<LoopbackHttpStub::Request> found;
        for (const LoopbackHttpStub::Request &request : stub.received()) {
            if (request.path() == path)
                found.append(request);
        }
        return found;
    }
    // Each request as path and query ("/v1/ledger/balances?from=…").
    QStringList targets() const
    {
        QStringList found;
        for (const LoopbackHttpStub::Request &request : stub.received())
            found.append(QUrl::fromPercentEncoding(request.target));
        return found;
    }
};

} // namespace BooksFixture
