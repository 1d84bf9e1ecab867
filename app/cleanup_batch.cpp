#include "app/cleanup_batch.h"

#include <optional>
#include <string>

#include "app/app_names.h"
#include "app/startup_helpers.h"

namespace {
// Bounded retries: the installer's file disappears once its process has ended.
constexpr int kDeleteAttempts = 60;

std::string BuildScript(const std::string& installer, const std::string& script) {
  const std::string quotedInstaller = plat::ShellQuote(installer);
  std::string text = "#!/bin/sh\n";
  text += "i=0\n";
  text += "while [ -e " + quotedInstaller + " ] && [ \"$i\" -lt " +
          std::to_string(kDeleteAttempts) + " ]; do\n";
  text += "  rm -f -- " + quotedInstaller + "\n";
  text += "  [ -e " + quotedInstaller + " ] || break\n";
  text += "  i=$((i + 1)); sleep 1\n";
  text += "done\n";
  text += "rm -f -- " + plat::ShellQuote(script) + "\n";
  return text;
}

// A script cut short is not left to look complete.
void RemoveQuietly(LPCSTR path) {
  try {
    CFile::Remove(path);
  } catch (CException* e) {
    e->Delete();
  }
}
}  // namespace

BOOL GetCleanupBatchPath(CString& path) {
  if (!GetTemporaryFolder(path)) return FALSE;
  path += appnames::kCleanupBatchName;
  return TRUE;
}

BOOL WriteCleanupBatch() {
  CString batchPath;
  if (!GetCleanupBatchPath(batchPath)) return FALSE;
  // The installer is named by its host path: its Windows-shaped name may be cut at 260 bytes, or
  // translate back to another file, and the script would then delete that one.
  std::optional<std::string> installerHost = plat::fs::FolderHostPath(plat::Folder::Module);
  std::optional<std::string> scriptHost = plat::HostPath(batchPath);
  if (!installerHost || !scriptHost) return FALSE;

  // The layer opens only a regular file of ours at that name, never through a symlink.
  HANDLE file = CreateFileA(batchPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  const std::string script = BuildScript(*installerHost, *scriptHost);
  DWORD written = 0;
  const bool ok = WriteFile(file, script.data(), static_cast<DWORD>(script.size()), &written, nullptr) &&
                  written == script.size();
  CloseHandle(file);
  if (!ok) RemoveQuietly(batchPath);
  return ok ? TRUE : FALSE;
}

BOOL RunCleanupBatch() {
  if (!WriteCleanupBatch()) return FALSE;

  CString batchPath;
  if (!GetCleanupBatchPath(batchPath)) return FALSE;
  std::string commandLine(static_cast<LPCSTR>(batchPath));

  STARTUPINFOA startup{};
  startup.cb = 68;  // the record's size in the 32-bit program; the layer does not check it
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | IDLE_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process))
    return FALSE;

  SetThreadPriority(process.hThread, THREAD_PRIORITY_IDLE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  ResumeThread(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return TRUE;
}
