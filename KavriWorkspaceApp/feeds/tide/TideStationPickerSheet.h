#pragma once

#include "feeds/tide/TideStations.h"

#include <QDialog>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class StatusLabel;

// The sheet in which the user adds one gauge: Rijkswaterstaat's catalogue, searched by name
// or code and narrowed to gauges with a tide series, each with its latest level. Gauges
// already chosen are left out. Choosing a row hands it over once and closes the sheet.
class TideStationPickerSheet : public QDialog
{
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<TideStations::Listed>()>;

    // `load` empty: TideStations::catalogue().
    TideStationPickerSheet(QSet<QString> taken, std::function<void(const TideStation &)> onPick, Load load = {}, QWidget *parent = nullptr);

    // The entries shown for `query` and `tideOnly`.
    static QList<TideStations::Entry> shown(const QList<TideStations::Entry> &all, const QSet<QString> &taken, const QString &query,
                                            bool tideOnly);
    // "+12 cm NAP", "0 cm NAP", "-35 cm NAP".
    static QString levelText(qint64 level);

    bool isLoading() const { return m_loading; }
    QString countLine() const;
    QList<TideStations::Entry> shownNow() const;
    // Picks the shown row at `row` (tests, and the list's click).
    void pick(int row);

private:
    QCoro::Task<> loadCatalogue(Load load);
    void refill();

    QSet<QString> m_taken;
    std::function<void(const TideStation &)> m_onPick;
    QList<TideStations::Entry> m_all;
    bool m_loading = true;

    QLineEdit *m_search;
    QCheckBox *m_tideOnly;
    QStackedWidget *m_content;
    StatusLabel *m_error;
    QListWidget *m_list;
    QLabel *m_count;
};
