#include "maintenance/DeviceStatusText.h"

#include <QLocale>

namespace DeviceStatusText {

namespace {
const QString statusDot = QStringLiteral(" \u00B7 ");

QString statusTime(const QDateTime &at) { return QLocale().toString(at.time(), QLocale::ShortFormat); }

QString barShowing(const Facts &facts, bool withTime)
{
    QString text;
    if (facts.currentPageId) {
        QString name = *facts.currentPageId;
        for (const DiveVezSession::PageInfo &page : facts.pages) {
            if (page.id == *facts.currentPageId) {
                name = page.name;
                break;
            }
        }
        text = QStringLiteral("The ") + name + QStringLiteral(" page");
    } else if (facts.pagePublished) {
        text = QStringLiteral("Unknown until Quillmor switches the page");
    } else {
        text = QStringLiteral("The Quillmor page is not published yet");
    }
    if (withTime && facts.lastPagePublishedAt)
        text += statusDot + QStringLiteral("published ") + statusTime(*facts.lastPagePublishedAt);
    return text;
}

QString cubeShowing(const Facts &facts, bool withTime)
{
    if (facts.cubePackageStale) {
        QString text = QStringLiteral("The previous cards: the cube is off Wi\u2011Fi");
        if (facts.lastCubeSentAt) {
            text += withTime ? statusDot + QStringLiteral("sent ") + statusTime(*facts.lastCubeSentAt) + QStringLiteral(", not delivered")
                             : statusDot + QStringLiteral("the last send was not delivered");
        }
        return text;
    }
    if (!facts.layerShowing)
        return QStringLiteral("Not read yet");
    const qint64 card = *facts.layerShowing;
    const qint64 count = facts.layerNames.size();
    if (card >= 1 && card <= count) {
        QString text = QStringLiteral("Card ") + QString::number(card) + QStringLiteral(" of ") + QString::number(count)
            + QStringLiteral(": ") + facts.layerNames.at(card - 1);
        if (withTime && facts.lastCubeSentAt)
            text += statusDot + QStringLiteral("sent ") + statusTime(*facts.lastCubeSentAt);
        return text;
    }
    return QStringLiteral("Card ") + QString::number(card) + statusDot
        + (count == 0 ? QStringLiteral("nothing sent from this computer yet") : QStringLiteral("not in the last package"));
}
} // namespace

QString showing(const Facts &facts, bool cube, bool withTime)
{
    return cube ? cubeShowing(facts, withTime) : barShowing(facts, withTime);
}

} // namespace DeviceStatusText
