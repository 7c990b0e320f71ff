#include "PowerEvents.h"

PowerEvents::~PowerEvents() = default;
