#include "cube/WeatherPreview.h"

#include <QString>

namespace WeatherPreview {

void run(const QString &folder)
{
    Q_UNUSED(folder)
}

} // namespace WeatherPreview
