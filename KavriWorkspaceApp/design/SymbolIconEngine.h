#pragma once

#include "design/DesignKit.h"

#include <QColor>
#include <QIcon>
#include <QIconEngine>

#include <variant>

// Draws a single-colour symbol in a colour role, read from the application palette at the
// moment it is drawn, so symbols follow a switch between light and dark.
class SymbolIconEngine : public QIconEngine
{
public:
    SymbolIconEngine(QString symbol, QIcon source, DesignKit::ColorRole role);
    SymbolIconEngine(QString symbol, QIcon source, QColor color);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override { return m_symbol; }
    QString key() const override { return QStringLiteral("SymbolIconEngine"); }
    bool isNull() override { return m_source.isNull(); }
    QIconEngine *clone() const override { return new SymbolIconEngine(*this); }

private:
    QColor tint(QIcon::Mode mode) const;

    QString m_symbol;
    QIcon m_source;
    std::variant<DesignKit::ColorRole, QColor> m_color;
};
