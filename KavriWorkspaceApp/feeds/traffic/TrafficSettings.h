#pragma once

#include "feeds/PaneContext.h"

#include <QWidget>

class QComboBox;

// The Traffic page's settings: how far back the page adds up traffic, and what the feed does.
class TrafficSettings : public QWidget
{
    Q_OBJECT
public:
    explicit TrafficSettings(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new TrafficSettings(context); }

    QComboBox *windowPicker() const { return m_window; }

private:
    void showWindow();

    PaneContext m_context;
    QComboBox *m_window;
};
