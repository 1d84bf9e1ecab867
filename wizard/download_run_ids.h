// Dialog, control, timer and string ids of the download runs and their retry dialog.
#pragma once

#define IDD_RETRY_CANCEL 138
#define IDC_RETRY_MESSAGE 1026
#define IDC_RETRY_ICON 1027
#define IDC_RETRY 4  // IDRETRY: the button ends the dialog with its own id

// The retry dialog's one-second tick.
#define IDT_RETRY_COUNTDOWN 0x20031208

// Questions after a failed run.
#define IDS_RETRY_CONNECT 11104
#define IDS_RETRY_DOWNLOAD 11105
#define IDS_RETRY_TIMEOUT 11106
#define IDS_RETRY_UPDATE 11107
