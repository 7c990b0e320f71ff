#pragma once

#include <QWidget>

// A large ring that empties as the seconds run out, with the seconds left at its centre.
class CountdownRing : public QWidget
{
    Q_OBJECT
public:
    explicit CountdownRing(int total, QWidget *parent = nullptr);

    int remaining() const { return m_remaining; }
    void setRemaining(int seconds);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_total;
    int m_remaining;
};
