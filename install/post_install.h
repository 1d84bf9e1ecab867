// The two steps after the files are in place: the version record and the registration of the game.
// The worker posts notifications 15 and 16 itself, then runs the step through this seam, so the steps
// can be replaced as a whole (tests give a worker their own).
#pragma once

class CCheckerCore;

class IPostInstallSteps {
 public:
  virtual ~IPostInstallSteps() = default;
  // Writes the version record from the worker's list and version numbers; always 0.
  virtual int WriteVersionInfo(CCheckerCore& worker) = 0;
  // Makes the installed game reachable from the desktop; 0, or -500 without a game folder.
  virtual int RegisterGame(CCheckerCore& worker) = 0;
};

// The program's own steps.
IPostInstallSteps& GetPostInstallSteps();
