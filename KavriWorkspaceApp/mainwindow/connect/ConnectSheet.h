#pragma once

#include <QDialog>

class ConnectView;

// The "Add a DiveVez" sheet: the connect form in a dialog of its own, always 520 × 520.
// "Done" and Esc close it.
class ConnectSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr QSize kSize{520, 520};

    explicit ConnectSheet(QWidget *parent = nullptr);

    ConnectView *view() const { return m_view; }

private:
    ConnectView *m_view;
};
