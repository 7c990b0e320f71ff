#include "platform/PowerEvents.h"

PowerEvents::~PowerEvents() = default;
