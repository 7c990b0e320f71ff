#pragma once

#include "design/DesignKit.h"

#include <QWidget>

#include <optional>

// One symbol drawn in a colour role, centred in a frame of its own.
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    explicit SymbolView(QWidget *parent = nullptr);
    SymbolView(const QString &symbol, DesignKit::ColorRole role, int symbolSize, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    DesignKit::ColorRole colorRole() const { return m_role; }
    void setColorRole(DesignKit::ColorRole role);
    // The symbol's side in pixels; the frame is at least as large.
    int symbolSize() const { return m_symbolSize; }
    void setSymbolSize(int pixels);
    // A frame wider or taller than the symbol (the symbol stays centred); none: the symbol's size.
    void setFrame(QSize frame);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    DesignKit::ColorRole m_role = DesignKit::ColorRole::label;
    int m_symbolSize = 16;
    std::optional<QSize> m_frame;
};
