// The Win32-like file and folder calls on host files: handles, times, folders, look-ups, disk
// space, renames and copies. Every path is Windows-shaped and translated by plat::HostPath.
#pragma once

#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/fs/fs_types.h"
#include "platform/time/filetime.h"

// Share and flag bits are accepted and ignored; new files get 0666 less the umask. Only regular
// files open (a FIFO or device fails at once with 5); a file opened for writing or created is
// never reached through a symlink at its name, nor is another user's file, or one with more than
// one name, written (all 5).
// Fault point "CreateFileA".
HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creation, DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
// A null or zero time leaves that time; the creation time is never set; 100-ns units are kept.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);

// One level; 183 when present, 3 when the parent is missing or a file.
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
// Makes every folder before the last separator; a file in the way fails.
BOOL MakeSureDirectoryPathExists(LPCSTR path);

// The one entry the path names (no wildcards: '*' and '?' are ordinary bytes); a trailing
// separator or a bare root fails with 2. There is no FindNextFileA.
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);

// The caller's free bytes are f_bavail * f_frsize, or what the drive's replacement says.
BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFree);

// A rename (MOVEFILE_REPLACE_EXISTING, MOVEFILE_WRITE_THROUGH); across file systems 17.
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
// Bytes, permissions and write time, through a temporary file and a rename in the target folder.
BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists);
// The lexical full form of a path; its length, or the size needed when the buffer is too small.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
// Empty name, serial 0, components up to 255 bytes, case-sensitive and case-preserving.
BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize);
