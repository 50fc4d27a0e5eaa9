#pragma once

// Prepares the web engine; must run before the application object exists.
// Registers the pseudo-scheme of the settings page's submit ("EVENT:REG"),
// so that its navigation reaches the client instead of being blocked, and
// turns the engine's sandbox off when, and only when, running as root
// (the engine refuses to start as root otherwise).
void prepareWebEngine();
