#pragma once

#include <QWidget>

class QLabel;
class Spinner;

// A spinner and one line saying what is going on.
class BusyLabel : public QWidget
{
    Q_OBJECT
public:
    explicit BusyLabel(const QString &text, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLabel *textLabel() const { return m_text; }
    Spinner *spinner() const { return m_spinner; }

private:
    Spinner *m_spinner;
    QLabel *m_text;
};
