#pragma once

#include "core/AppSettings.h"

#include <QWidget>

class AppModel;
class FormSection;
class QButtonGroup;
class QRadioButton;
class QPushButton;
class StatusLabel;

// How the cube moves from card to card: it stays, this computer switches it on a timer, or
// only the bar's hardware does. The section writes the mode and the interval to the
// settings and, when the mode changes while it shows, stops the running rotation or sends
// the cards again so that one starts. It keeps no state of its own.
class CubeSwitchingSection : public QWidget
{
    Q_OBJECT
public:
    struct Interval {
        QString label;
        int seconds;
    };
    // The intervals offered, shortest first.
    static const QList<Interval> &intervals();
    // The segment a stored interval selects: one of the offered values, else 30.
    static int shownSeconds(qint64 stored);

    CubeSwitchingSection(AppModel &model, AppSettings &settings, QWidget *parent = nullptr);
    ~CubeSwitchingSection() override;

    QRadioButton *modeButton(AppSettings::SwitchMode mode) const;
    QPushButton *intervalButton(int seconds) const;
    // Shown only while the rotation runs.
    StatusLabel *runningLabel() const { return m_running; }
    FormSection *section() const { return m_section; }

private:
    void showState();
    void modeChanged();

    AppModel &m_model;
    AppSettings &m_settings;
    FormSection *m_section;
    QButtonGroup *m_modes;
    QButtonGroup *m_intervals;
    QWidget *m_intervalRow;
    StatusLabel *m_running;
    AppSettings::SwitchMode m_lastMode;
};
