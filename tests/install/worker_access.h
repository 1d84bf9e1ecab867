// Reaches the worker's private job steps, so each step is tested on its own.
#pragma once

#include <string>

#include "install/checker_core.h"

struct CCheckerCoreTestAccess {
  static int ParseFileList(CCheckerCore& worker, const std::string& data) {
    return worker.ParseFileList(reinterpret_cast<const BYTE*>(data.data()), data.size());
  }
  static int ParseFileList(CCheckerCore& worker, const BYTE* data, size_t size) {
    return worker.ParseFileList(data, size);
  }
  // Copies, unpacks and parses the application's file-information buffer (event 1 is answered by
  // whoever serves the worker's queue).
  static int LoadFileList(CCheckerCore& worker) { return worker.LoadFileList(); }
  static int CheckInstalledFiles(CCheckerCore& worker) { return worker.CheckInstalledFiles(); }
  static int CheckDiskSpace(CCheckerCore& worker) { return worker.CheckDiskSpace(); }
  static CCheckFileList& AllFiles(CCheckerCore& worker) { return worker.m_allFiles; }
  static CCheckFileList& UpdateFiles(CCheckerCore& worker) { return worker.m_updateFiles; }
  static const CString& GameFolder(const CCheckerCore& worker) { return worker.m_strGameFolder; }
  static void SetListNumber(CCheckerCore& worker, DWORD number) { worker.m_dwListNumber = number; }
  static DWORD ArchiveField(const CCheckerCore& worker) { return worker.m_dwArchiveField; }
  static int ReplyDetail(const CCheckerCore& worker) { return worker.m_nReplyDetail; }
};
