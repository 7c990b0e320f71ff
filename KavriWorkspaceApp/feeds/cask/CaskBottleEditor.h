#pragma once

#include "feeds/cask/CaskBottle.h"
#include "feeds/cask/WhiskyStats.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class CaskFeed;

// What the bottle editor holds and the rules it follows, without the sheet that shows it: the
// bottle being added or edited, whether and when it was bought, and a Whiskystats search
// (1 credit) whose hit fills in the Whisky ID and a shorter name for the bar. One search at
// a time; a search that ends after the sheet closed changes only this state. Main thread.
class CaskBottleEditor : public QObject
{
    Q_OBJECT
public:
    // The most hits listed.
    static constexpr int shownHits = 40;
    static constexpr int maxQuantity = 999;

    // `bottle` none: a new bottle with a fresh id, 1 bottle, nothing else.
    CaskBottleEditor(CaskFeed *feed, std::optional<CaskBottle> bottle, QObject *parent = nullptr);

    bool isNew() const { return m_isNew; }
    const CaskBottle &bottle() const { return m_bottle; }
    bool hasDate() const { return m_hasDate; }
    QDate date() const { return m_date; }
    const QString &query() const { return m_query; }
    const QList<WhiskyStats::Hit> &hits() const { return m_hits; }
    bool searching() const { return m_searching; }
    const std::optional<QString> &searchNote() const { return m_searchNote; }

    void setQuery(const QString &query);
    void setWhiskyId(const QString &whiskyId);
    void setName(const QString &name);
    void setQuantity(qint64 quantity);
    void setPrice(std::optional<double> price);
    void setHasDate(bool on);
    void setDate(const QDate &date);

    // "Add a bottle", or "Edit " and the name as typed.
    QString title() const;
    // "Look up (1 credit)" while the query is a Whisky ID, else "Search (1 credit)".
    QString searchTitle() const;
    bool canSearch() const;
    // Searches Whiskystats for the query: for the ID when it is one, else for the text.
    void search();
    // Takes a hit's Whisky ID and its name as the bar shows it.
    void pick(const WhiskyStats::Hit &hit);
    // The credits adding costs: prices, and lots while the switch is on.
    int addCredits() const;
    // A Whisky ID and a name that is not blank.
    bool canSave() const;
    // The bottle to store: the ID as the service writes it, the name trimmed, no price of 0
    // or less, the day bought only while the switch is on.
    CaskBottle finished() const;

    // A whisky's full name as the bar shows it: the long kind and the bottle size dropped,
    // "-year-old" as " years".
    static QString barName(const QString &name);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run(QString text, std::optional<QString> id);

    QPointer<CaskFeed> m_feed;
    bool m_isNew;
    CaskBottle m_bottle;
    bool m_hasDate = false;
    QDate m_date;
    QString m_query;
    QList<WhiskyStats::Hit> m_hits;
    bool m_searching = false;
    std::optional<QString> m_searchNote;
};
