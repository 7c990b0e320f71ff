#pragma once

class QString;

// Sample pictures of the weather card, drawn into a folder for a look without a bar
// ("--render-weather <folder>").
namespace WeatherPreview {
// Draws the samples into `folder`. The weather card's drawing is not built yet: until it
// is, this writes nothing.
void run(const QString &folder);
} // namespace WeatherPreview
