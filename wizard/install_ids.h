// Control, string, timer and message ids of the install page.
#pragma once

#define WM_INSTALL_START 0x8101
#define WM_CHECKER_FINISHED 0x8201
#define WM_DOWNLOAD_NOTIFY 0x8401

#define IDS_CONFIRM_STOP_INSTALL 11101
