#pragma once

// Puts every screen of the game into the navigation table; the program's start-up calls it once.
void registerScreenRoutes();
