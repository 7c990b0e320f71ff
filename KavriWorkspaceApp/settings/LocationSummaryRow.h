#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The "Location" row of a settings pane: which place the weather-dependent cards use, from
// the settings alone, and a button to the Location & Units settings.
class LocationSummaryRow : public QWidget
{
    Q_OBJECT
public:
    // The location settings the summary is made from, exactly as stored.
    struct Location {
        bool manual = false;
        QString manualCity;
        QString manualLat;
        QString manualLon;
    };

    explicit LocationSummaryRow(QWidget *parent = nullptr);

    // The owner passes the settings again whenever one of them changes.
    void setLocation(const Location &location);
    static QString summary(const Location &location);

    QLabel *label() const { return m_label; }
    QLabel *summaryLabel() const { return m_summary; }
    QPushButton *changeButton() const { return m_change; }

private:
    QLabel *m_label;
    QLabel *m_summary;
    QPushButton *m_change;
};
