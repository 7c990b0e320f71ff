#include "hub/BarPages.h"

void BarPages::startLinearFeed() {}
void BarPages::startClaudeMusicLoop() {}
void BarPages::startHomeWeatherLoop() {}
void BarPages::startCalendarLoop() {}
