#pragma once

#include <QAbstractButton>

// A borderless button whose face is a row of child widgets (the subclass lays them out);
// it shows a soft background while hovered, pressed or focused.
class FaceButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FaceButton(QWidget *parent = nullptr);

    // A face that only shows something: no hover background, no focus, presses ignored.
    bool isInteractive() const { return m_interactive; }
    void setInteractive(bool interactive);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_hovered = false;
    bool m_interactive = true;
};
