#pragma once

#include <QFont>
#include <QMargins>
#include <QProxyStyle>

class QAbstractButton;

// The application's one filled button: a capsule in the accent colour with a white,
// semibold label; greyed out when the button or anything around it is disabled.
class AccentFillButtonStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // How a button looks in one state.
    struct Look {
        QColor fill;
        QColor label;
        qreal opacity;
        QMargins padding;
    };

    // `toolbar`: the larger variant for a prominent button in a window's toolbar.
    explicit AccentFillButtonStyle(bool toolbar);

    // Styles `button` with the shared style of the variant.
    static void apply(QAbstractButton *button, bool toolbar = false);
    static AccentFillButtonStyle *shared(bool toolbar);

    static Look look(const QPalette &palette, bool enabled, bool pressed, bool toolbar);
    Look lookFor(const QAbstractButton *button) const;
    bool isToolbar() const { return m_toolbar; }
    static QFont labelFont(const QFont &base);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    // A tool button in a toolbar (a page's primary action) is drawn as the filled button too.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                           const QWidget *widget = nullptr) const override;

private:
    bool m_toolbar;
};
