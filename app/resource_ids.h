// Resource ids of the application object and the main window.
#pragma once

#define IDR_MAINFRAME 128          // frame resources and the program icon
#define IDS_APP_TITLE 57344        // the application name, caption of every message box
#define IDS_STARTUP_FAILED 10000   // start-up failed: window class or main window
