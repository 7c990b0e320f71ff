#pragma once

#include "mainwindow/FaceButton.h"
#include "mainwindow/connect/ConnectionDetails.h"

class Spinner;

// The toolbar button that shows how the link to the selected bar is doing; a press opens
// the details popover under it, a second press (or a click elsewhere) closes it.
class ConnectionBadge : public FaceButton
{
    Q_OBJECT
public:
    struct State {
        bool busy = false;  // a scan or another long operation runs
        ConnectionDetails::State details;
    };
    using Source = std::function<State()>;

    explicit ConnectionBadge(QWidget *parent = nullptr);

    void setSource(Source source);
    void refresh();

    bool isOpen() const;
    void setOpen(bool open);
    ConnectionDetails *details() const { return m_details; }
    ConnectionText *connectionText() const { return m_text; }
    Spinner *spinner() const { return m_spinner; }

Q_SIGNALS:
    void openOverviewRequested();
    void reconnectRequested();

private:
    Source m_source;
    Spinner *m_spinner;
    ConnectionText *m_text;
    ConnectionDetails *m_details;
};
