#pragma once

// Whether a main window of the application is on screen now: shown, not minimised, and
// exposed. A main window is a top-level window whose object name starts with "main". No
// occlusion is known on Linux: a covered window counts as on screen.
bool mainWindowOnScreen();
