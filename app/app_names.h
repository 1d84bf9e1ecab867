// Fixed names of the application: registry and profile keys, single-instance names, file names.
#pragma once

namespace appnames {

// These names reach Windows as they stand, through the registry, the mutex and the window class.
inline constexpr const char kRegistryKey[] = "BRELSTONE";
inline constexpr const char kProfileName[] = "Kardena Online HD";
// The start-up test opens this name before the same process creates it, so both must use this
// constant or a second copy goes unnoticed.
inline constexpr const char kMutexName[] = "Kardena Online Veroviv Mutex";
inline constexpr const char kMainWindowClass[] = "Kardena Online Veroviv MainFrame";
inline constexpr const char kGameFolderKey[] = "Software\\BRELSTONE\\Kardena Online HD";
inline constexpr const char kGameFolderValue[] = "GameFolder";
inline constexpr const char kSettingsFolder1[] = "BRELSTONE";
inline constexpr const char kSettingsFolder2[] = "Kardena Online HD";
inline constexpr const char kSettingsFileName[] = "installer.ini";
inline constexpr const char kCleanupBatchName[] = "zqlcinst.bat";

}  // namespace appnames
