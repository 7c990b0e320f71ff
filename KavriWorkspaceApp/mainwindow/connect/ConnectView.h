#pragma once

#include "foundation/Store.h"
#include "protocol/DiveVez.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class StatusLabel;

// Finds bars on the local network and pairs with one. Shown inline as the page of a page
// that needs a bar ("Connect Your DiveVez") and as the "Add a DiveVez" sheet. It starts a
// scan by itself when it comes on screen and nothing has been found yet.
class ConnectView : public QWidget
{
    Q_OBJECT
public:
    struct State {
        QList<DiveVez> discovered;
        QList<Store::PairedDiveVez> paired;
        bool isScanning = false;
        std::optional<QDateTime> scanStartedAt;
        bool isWorking = false;
        // How the scan, probe or pairing started last failed; shown in the form.
        std::optional<QString> failure;
    };
    using Source = std::function<State()>;

    // The discovered bars no paired bar has the serial of, in discovery order.
    static QList<DiveVez> unpaired(const QList<DiveVez> &discovered, const QList<Store::PairedDiveVez> &paired);
    // How far a scan of 8 s has come, 0 to 1.
    static double scanProgress(const QDateTime &startedAt, const QDateTime &now);
    // "All DiveVezs found so far are already paired." shows only in the sheet, between scans.
    static bool showsAllPaired(const State &state, bool asSheet);

    explicit ConnectView(bool asSheet, QWidget *parent = nullptr);

    bool asSheet() const { return m_asSheet; }
    void setSource(Source source);
    void refresh();

    QLabel *title() const { return m_title; }
    QPushButton *scanButton() const { return m_scanButton; }
    QProgressBar *scanProgressBar() const { return m_progress; }
    // The Pair button of each listed bar, in list order.
    QList<QPushButton *> pairButtons() const { return m_pairButtons; }
    QList<DiveVez> listedBars() const { return m_listed; }
    StatusLabel *allPairedNote() const { return m_allPaired; }
    StatusLabel *failureNote() const { return m_failure; }
    QPushButton *connectByAddressButton() const { return m_byAddress; }
    QPushButton *doneButton() const { return m_done; }

Q_SIGNALS:
    void scanRequested();
    void pairRequested(const DiveVez &bar);
    void connectByAddressRequested();
    void doneRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildFindSection();
    QWidget *buildApproveSection();
    QWidget *buildCableSection();
    void listBars(const QList<DiveVez> &bars, bool working);

    bool m_asSheet;
    Source m_source;
    QTimer m_ticker;
    QList<DiveVez> m_listed;
    QList<QPushButton *> m_pairButtons;
    QLabel *m_title;
    QWidget *m_scanRow = nullptr;
    QPushButton *m_scanButton = nullptr;
    QWidget *m_progressRow = nullptr;
    QProgressBar *m_progress = nullptr;
    QVBoxLayout *m_barRows = nullptr;
    StatusLabel *m_allPaired = nullptr;
    StatusLabel *m_failure = nullptr;
    QPushButton *m_byAddress = nullptr;
    QPushButton *m_done = nullptr;
};
