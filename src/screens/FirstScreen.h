#pragma once

// The first screen of a run, and of a run that starts again from the no-connection screen.
// Development mode runs the login at once. Otherwise the connection check decides: a success
// runs the login; a failure shows the no-connection screen: the check pushes it for no
// response, and an HTTP error status pushes it here, so the player always sees why nothing
// starts.
namespace first_screen {

void choose();

} // namespace first_screen
