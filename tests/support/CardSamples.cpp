#include "support/CardSamples.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace CardSamples {

OpenMeteo::Now weather(double temperature, OpenMeteo::Sky sky, bool day, qint64 humidity, double wind, const QString &place)
{
    OpenMeteo::Now now;
    now.temperature = temperature;
    now.unitSuffix = QStringLiteral("°C");
    now.sky = sky;
    now.isDay = day;
    now.humidity = humidity;
    now.windSpeed = wind;
    now.windSuffix = QStringLiteral("km/h");
    now.place = place;
    return now;
}

CryptoStats::CoinDay coinDay(int count, double period, double slope)
{
    QList<double> points;
    for (int i = 0; i < count; ++i)
        points.append(2810 + 40 * std::sin(i / period) + slope * i);
    return CryptoStats::CoinDay::from(points, 2825);
}

QImage artwork(int side)
{
    QImage art(side, side, QImage::Format_RGB32);
    QPainter p(&art);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, QColor(240, 120, 40));
    g.setColorAt(1, QColor(40, 60, 160));
    p.fillRect(art.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(250, 230, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(side / 2.0, side * 0.4), side * 0.7 / 3, side * 0.7 / 3);
    return art;
}

} // namespace CardSamples
