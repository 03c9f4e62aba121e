/* vantor.h includes Winsock 2 ahead of windows.h; the MSVC-ABI host needs
 * none of it. */
#ifndef _WINSOCK2API_
#define _WINSOCK2API_
#endif
