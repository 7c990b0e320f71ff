#pragma once

#include "feeds/PageLoop.h"
#include "maintenance/DoctorItem.h"
#include "views/PageView.h"
#include "views/labels/ConnectionText.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

class BusyLabel;
class FormSection;
class QAction;
class QPushButton;
class QVBoxLayout;
class ValueRow;

// The first page of the main window: the link, what the bar and the cube show, the lines of
// the last diagnosis by severity with their repairs, and the status report to copy. While
// it is shown it asks for a diagnosis every 30 seconds.
class OverviewView : public PageView
{
    Q_OBJECT
public:
    struct State {
        ConnectionText::State connection;
        std::optional<QString> barShowing;  // none: no bar selected
        std::optional<QString> cubeShowing; // none: no picture cube attached
        QList<DoctorItem> items;
        bool running = false;
        std::optional<QDateTime> ranAt;
        friend bool operator==(const State &, const State &) = default;
    };

    static constexpr double rerunSeconds = 30;
    static constexpr double copiedSeconds = 2;

    // The three lists of the page, each in the order of `items`.
    static QList<DoctorItem> problems(const QList<DoctorItem> &items);
    static QList<DoctorItem> infos(const QList<DoctorItem> &items);
    static QList<DoctorItem> fine(const QList<DoctorItem> &items);

    // `runDoctor` starts a diagnosis (it ignores a start while one runs); `reportText`
    // gives the status report.
    OverviewView(std::function<void()> runDoctor, std::function<QString()> reportText, QWidget *parent = nullptr);

    const State &state() const { return m_state; }
    void setState(const State &state);

    bool copied() const { return m_copied; }
    QPushButton *copyButton() const { return m_copy; }
    QAction *refresh() const { return m_refresh; }
    PageLoop &loop() { return m_loop; }
    // The headers of the diagnosis sections shown now, in order ("" for the busy one).
    QStringList sectionHeaders() const;
    // The titles of the "Now" rows shown.
    QStringList nowRows() const;

Q_SIGNALS:
    void copiedChanged(bool copied);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void copyReport();
    void setCopied(bool copied);
    void rebuildDiagnosis();
    QWidget *row(const DoctorItem &item, QWidget *parent);

    const std::function<void()> m_runDoctor;
    const std::function<QString()> m_reportText;
    State m_state;
    bool m_copied = false;
    PageLoop m_loop;
    QAction *m_refresh;
    ConnectionText *m_connection;
    ValueRow *m_bar;
    ValueRow *m_cube;
    QVBoxLayout *m_diagnosisLayout;
    QList<FormSection *> m_diagnosis;
    QPushButton *m_copy;
};
