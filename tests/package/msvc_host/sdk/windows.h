/* The part of the Windows SDK's windows.h that vantor.h and the MSVC-ABI host
 * use, with the SDK's names and layouts. The mingw-w64 headers do not compile
 * for the MSVC target, and no SDK is at hand. */
#ifndef _WINDOWS_
#define _WINDOWS_

/* On 32-bit x86 a stdcall callee pops its own arguments and the decorated symbol ends in their
   size in bytes, as in _Sleep@4, so a changed parameter list below no longer links. */
#define WINAPI __stdcall
#define CALLBACK __stdcall

typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned long DWORD;
typedef int BOOL;
typedef long LONG;
typedef unsigned int UINT;
typedef char CHAR;
typedef void* HANDLE;
typedef struct HWND__* HWND;
typedef struct HKEY__* HKEY;
typedef struct HINSTANCE__* HMODULE;
typedef DWORD REGSAM;
#if defined(_WIN64)
typedef unsigned long long UINT_PTR;
typedef long long LONG_PTR;
typedef unsigned long long DWORD_PTR;
#else
typedef unsigned int UINT_PTR;
typedef long LONG_PTR;
typedef unsigned long DWORD_PTR;
#endif
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef int(WINAPI* FARPROC)(void);

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

/* The system writes into this layout, so order and array sizes must stay: 44 bytes of numbers, 260
   and 14 of names make 318, which alignment pads to 320. */
typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[260];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

/* As an unsigned 32-bit value this is 0xFFFFFFF5. */
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define PM_REMOVE 0x0001

__declspec(dllimport) void WINAPI ExitProcess(UINT exitCode);
__declspec(dllimport) DWORD WINAPI GetCurrentThreadId(void);
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD which);
__declspec(dllimport) DWORD WINAPI GetTickCount(void);
__declspec(dllimport) void WINAPI Sleep(DWORD milliseconds);
/* An untyped pointer for the last argument takes the same 4 bytes on the stack as a typed one; the
   host passes NULL. */
__declspec(dllimport) BOOL WINAPI WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written,
                                            void* overlapped);
__declspec(dllimport) BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
__declspec(dllimport) LRESULT WINAPI DispatchMessageA(const MSG* msg);

#endif
