// e-Boekhouden's answers as the books page reads them: one answer read as a page of
// ledgers, a page of open invoices and the balances, and the figures made from those.
#include "FuzzTarget.h"

#include "feeds/books/Books.h"

#include <QJsonDocument>

QUILLMOR_FUZZ_TARGET(books)
{
    // The feed takes a body that is no JSON object as the empty object.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
    const QList<Books::Ledger> ledgers = Books::ledgers(answer);
    const Books::Balances balances = Books::balances(answer);
    const double sign = Books::creditSign(balances, ledgers);
    (void)Books::result(balances, ledgers, sign);
    (void)Books::bank(balances, ledgers, sign);
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    (void)Books::open(Books::outstanding(answer), now, 30);
    (void)Books::day(QString::fromUtf8(bytes));
}
