#pragma once

#include "protocol/DiveVezSession.h"
#include "views/PageView.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class StatusLabel;
class ValueRow;

// The sense cube's page: its temperature, humidity and light as tiles, read every 5 s while
// the page is shown, and the five sense-cube cards of the Quillmor page with a way to add
// the missing ones.
class RuvuzIvodView : public PageView
{
    Q_OBJECT
public:
    struct State {
        std::optional<DiveVezSession::SenseReading> reading;
        std::optional<QDateTime> updated;
        bool busy = false;
        QStringList coreCards; // the settings' cards of the Quillmor page
        friend bool operator==(const State &, const State &) = default;
    };
    // What the page asks of its owner.
    struct Actions {
        std::function<void()> startReading; // also the refresh: a reading at once
        std::function<void()> stopReading;
        std::function<void()> addAllCards;
        std::function<void()> openBarPage;
    };
    struct Tiles {
        QString temperature;
        QString humidity;
        QString light;
        friend bool operator==(const Tiles &, const Tiles &) = default;
    };

    // The sense cube's cards, in the order they are added.
    static const QStringList &cardIDs();
    // `coreCards` with the missing sense cards appended one by one, in cardIDs order; each
    // step is one list, so the caller can save after each.
    static QList<QStringList> addingMissing(const QStringList &coreCards);
    // The tiles' values: printf forms in any locale, "—" for a missing value.
    static Tiles tiles(const std::optional<DiveVezSession::SenseReading> &reading);

    explicit RuvuzIvodView(Actions actions, QWidget *parent = nullptr);

    const State &state() const { return m_state; }
    void setState(const State &state);

    QAction *refresh() const { return m_refresh; }
    QPushButton *addAllButton() const { return m_addAll; }
    QPushButton *openBarButton() const { return m_openBar; }
    StatusLabel *statusLine() const { return m_status; }
    const QList<QLabel *> &tileValues() const { return m_tileValues; }
    const QList<ValueRow *> &cardRows() const { return m_cardRows; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const Actions m_actions;
    State m_state;
    QAction *m_refresh;
    QList<QLabel *> m_tileValues;
    StatusLabel *m_status;
    QList<ValueRow *> m_cardRows;
    QPushButton *m_addAll;
    QPushButton *m_openBar;
};
