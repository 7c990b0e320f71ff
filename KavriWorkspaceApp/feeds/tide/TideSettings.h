#pragma once

#include "feeds/PaneContext.h"
#include "feeds/tide/TideStationPickerSheet.h"
#include "feeds/tide/TideStations.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class RemoveMark;
class ReorderableRows;
class StatusLabel;

// The Tide page's settings: up to four gauges in bar order, added from the catalogue,
// reordered, removed or reset to the default set, each change saved to "tide.json" at once;
// and the location the bar's almanac uses.
class TideSettings : public QWidget
{
    Q_OBJECT
public:
    // Where the list is kept and the catalogue read; empty members take the real ones.
    struct Seams {
        QString file;
        TideStationPickerSheet::Load catalogue;
    };

    static QWidget *make(const PaneContext &context) { return new TideSettings(context); }
    explicit TideSettings(const PaneContext &context, Seams seams = {}, QWidget *parent = nullptr);

    const QList<TideStation> &stations() const { return m_stations; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *defaultButton() const { return m_defaults; }
    RemoveMark *removeMark(int index) const;
    ReorderableRows *rows() const { return m_rows; }
    // The open picker, if any.
    TideStationPickerSheet *picker() const { return m_picker; }

    // Saves `next` in place of the list; on success shows what the file now gives.
    void save(const QList<TideStation> &next);
    void openPicker();
    // Asks before removing the gauge at `index`.
    void askToRemove(int index);

private:
    struct Row {
        QLabel *icon = nullptr;
        QLabel *name = nullptr;
        QLabel *kind = nullptr;
        RemoveMark *remove = nullptr;
    };
    QString file() const;
    QWidget *buildRow(const QString &id);
    QStringList ids() const;
    void refresh();

    Seams m_seams;
    QList<TideStation> m_stations;
    std::optional<QString> m_saveError;
    ReorderableRows *m_rows;
    QPushButton *m_add;
    QPushButton *m_defaults;
    StatusLabel *m_error;
    QHash<QString, Row> m_rowParts;
    QPointer<TideStationPickerSheet> m_picker;
};
