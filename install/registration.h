// The two last steps of an install, run on the worker's thread after its notifications 15 and 16:
// the version record and the registration of the game with the desktop shell.
#pragma once

class CCheckerCore;

// Replaces the worker's version numbers by their packed form and records them as "PL" in the
// profile key, seeded with the list number; nothing is written when the key does not open.
// Always 0.
int WriteInstalledVersion(CCheckerCore& worker);

// Removes the installer's own shortcuts, creates the Start-menu shortcuts where the system calls
// for them, writes "wexogame.url" into the game folder and registers the game and its seven tasks
// with the Game Explorer helper when the game folder has it. 0, or -500 without a game folder.
int RegisterInstalledGame(CCheckerCore& worker);
