/**
 * @file vantor.h
 * @brief Public interface of Vantor.dll, the core services library of the
 * printer-management suite.
 *
 * C and C++ callers include this header and link the import library (or load
 * the DLL and resolve by ordinal, with the ordinals of vantor.def). Every
 * function uses the standard Windows calling convention except
 * VantorIsBadWritePtr() and VantorDebugTraceX(), whose callers remove the
 * arguments. Results are codes; nothing is thrown. Text is narrow (ANSI code
 * page), NUL-terminated.
 *
 * The header compiles as C89 to C17 and C++98 to C++20. It includes
 * <winsock2.h> ahead of <windows.h>, so a host may include <winsock2.h> before
 * or after it; a host that includes <windows.h> itself before this header
 * keeps its own order (and then needs WIN32_LEAN_AND_MEAN to add Winsock 2).
 *
 * Null pointers: a pointer an export needs (a record, an out pointer, a
 * list) gives a failure result when it is null and is never dereferenced; a
 * pointer the export takes as "none" (a null section or key in a profile
 * read, a null directory of a plug-in search) is documented at the function.
 * Other invalid pointers are not detected.
 *
 * The last error (GetLastError) carries no meaning after any export unless
 * its documentation says so.
 *
 * Two builds of the DLL share this header: x86 (32-bit) and x64. Values that
 * may carry a pointer or a handle (the arguments of a marshalled call, a
 * timer's user value, the debug exports' arguments) are uintptr_t, the same
 * type as uint32_t on x86; ids, counts and sizes are 32-bit on both. On x64
 * there is one calling convention, so VANTOR_API and VANTOR_CDECL name the
 * same one there; the names and ordinals of vantor.def are the same.
 *
 * Why a call was refused, where the result alone does not tell: the opt-in
 * diagnostic trace (VANTOR_TRACE=1) writes one OutputDebugString line for
 * each such refusal; see @ref trace_guide.
 *
 * On platforms other than Windows only the records and constants are
 * declared, so that the platform-neutral parts can be built and tested there.
 */
#ifndef VANTOR_H
#define VANTOR_H

/** @defgroup version Version
 * The library's version, which its version resource (the DLL's file and
 * product version) and its CMake package carry too.
 * @{ */
/** Major version: a new one may change the interface. */
#define VANTOR_VERSION_MAJOR  1
/** Minor version: additions that keep the interface. */
#define VANTOR_VERSION_MINOR  0
/** Patch version: fixes only. */
#define VANTOR_VERSION_PATCH  0
/** The version as text, "MAJOR.MINOR.PATCH". */
#define VANTOR_VERSION_STRING "1.0.0"
/** @} */

/* A resource script includes this header for the version alone. */
#if !defined(RC_INVOKED)

#include <stddef.h>
#include <stdint.h>

/** @cond VANTOR_INTERNAL */
#if defined(_WIN32)
/* Winsock 2 ahead of windows.h, so that a host may include <winsock2.h>
 * before or after this header; a host that has included windows.h already
 * keeps the order it chose. */
#if !defined(_WINDOWS_)
#include <winsock2.h>
#endif
#include <windows.h>
#define VANTOR_API   WINAPI
#define VANTOR_CDECL __cdecl
#endif
/** @endcond */

/**
 * @brief What every export declares about exceptions: `noexcept` in C++11 and
 * later, empty in C and C++98.
 *
 * No export lets an exception escape; a failure inside one is reported as
 * that export's failure result. In C++17 and later `noexcept` is part of the
 * function type; a pointer to an export still converts implicitly to a
 * pointer type without it.
 */
/* Keyed on the language: MSVC leaves __cplusplus at 199711L without
 * /Zc:__cplusplus and gives the standard in _MSVC_LANG. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define VANTOR_NOEXCEPT noexcept
#else
#define VANTOR_NOEXCEPT
#endif

/** @cond VANTOR_INTERNAL */
/* Layout checks: the language's static assertion where it has one, else an
 * array type whose size is negative when the condition fails. Keyed on the
 * language like VANTOR_NOEXCEPT. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define VANTOR_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VANTOR_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define VANTOR_STATIC_ASSERT_JOIN2(a, b) a##b
#define VANTOR_STATIC_ASSERT_JOIN(a, b)  VANTOR_STATIC_ASSERT_JOIN2(a, b)
#define VANTOR_STATIC_ASSERT(cond, msg) \
  typedef char VANTOR_STATIC_ASSERT_JOIN(VantorLayoutCheck, __LINE__)[(cond) ? 1 : -1]
#endif

/** @endcond */

#if defined(__cplusplus)
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Result codes
 * ------------------------------------------------------------------------ */

/** @defgroup results Result codes
 * The results of the exports that report success or failure. The profile
 * functions do not use them: writers give 1 or 0, integer readers a value,
 * string readers a count of characters.
 * @{ */

/** A result code: #VANTOR_OK or one of the failures (high bit set). */
typedef uint32_t VantorResult;

/** Success. */
#define VANTOR_OK            ((VantorResult)0x00000000u)
/** Failure: refused, not found, or a null required pointer. */
#define VANTOR_ERROR         ((VantorResult)0x80000000u)
/** A system call or look-up failed (VantorSendMessageTimeout(), VantorGetNetServiceInfo()). */
#define VANTOR_ERROR_SYSTEM  ((VantorResult)0x80000005u)
/** A required pointer is null; given only by VantorGetNetServiceInfo(), the
 * other exports give #VANTOR_ERROR. */
#define VANTOR_ERROR_PARAM   ((VantorResult)0x80000006u)
/** A sent message timed out (VantorSendMessageTimeout()), or a worker did not
 * end within the wait (VantorThreadDestroy()). */
#define VANTOR_ERROR_TIMEOUT ((VantorResult)0x800000FFu)
/** @} */

/* ------------------------------------------------------------------------
 * Records that cross the interface (fixed byte layouts)
 * ------------------------------------------------------------------------ */

/** @defgroup plugins Plug-ins
 * Searching a directory for plug-in files of one kind, loading them with a
 * list of their functions, and unloading them by handle. See @ref plugins_guide.
 * @{ */

/** Characters of PlugInFindData::filePath, terminator included. */
#define VANTOR_PLUGIN_PATH_LENGTH 260

#if defined(_WIN32)
/** The system's directory-search handle (FindFirstFileA). */
typedef HANDLE PlugInSearchHandle;
/** The system's data of a found file (WIN32_FIND_DATAA). */
typedef WIN32_FIND_DATAA PlugInFileData;
#else
typedef uint32_t PlugInSearchHandle;
typedef struct PlugInFileTime {
  uint32_t dwLowDateTime;
  uint32_t dwHighDateTime;
} PlugInFileTime;
typedef struct PlugInFileData {
  uint32_t dwFileAttributes;
  PlugInFileTime ftCreationTime;
  PlugInFileTime ftLastAccessTime;
  PlugInFileTime ftLastWriteTime;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  char cFileName[VANTOR_PLUGIN_PATH_LENGTH];
  char cAlternateFileName[14];
} PlugInFileData;
#endif

/** One plug-in search: allocated by the caller (592 bytes on x86, 600 on x64,
 * where the search handle is 8 bytes; fixed layouts),
 * passed to every call of the search and to VantorLoadPlugIn(). The library
 * writes into it but never allocates or frees it. */
typedef struct PlugInFindData {
  /** Kind code to search for, set by the caller before the first call; every
   * search call sets it to 0, so later calls continue the search. */
  uint32_t kind;
  /** Plug-in handle written by VantorLoadPlugIn() (1 to 255), or 0. */
  uint32_t handle;
  /** The directory search; INVALID_HANDLE_VALUE when it found nothing or
   * VantorFindPlugInClose() closed it. */
  PlugInSearchHandle findHandle;
  /** Full path of the file found last: directory, a backslash, file name. */
  char filePath[VANTOR_PLUGIN_PATH_LENGTH];
  /** The system's data of the file found last. */
  PlugInFileData findData;
} PlugInFindData;

VANTOR_STATIC_ASSERT(sizeof(PlugInFileData) == 320, "PlugInFileData size");
VANTOR_STATIC_ASSERT(offsetof(PlugInFileData, cFileName) == 44, "PlugInFileData.cFileName");
VANTOR_STATIC_ASSERT(offsetof(PlugInFileData, cAlternateFileName) == 304,
                     "PlugInFileData.cAlternateFileName");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, kind) == 0, "PlugInFindData.kind");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, handle) == 4, "PlugInFindData.handle");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, findHandle) == 8, "PlugInFindData.findHandle");
#if defined(_WIN64)
VANTOR_STATIC_ASSERT(sizeof(PlugInSearchHandle) == 8, "a search handle is 64 bits on x64");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, filePath) == 16, "PlugInFindData.filePath");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, findData) == 276, "PlugInFindData.findData");
VANTOR_STATIC_ASSERT(sizeof(PlugInFindData) == 600, "PlugInFindData size");
#else
VANTOR_STATIC_ASSERT(sizeof(PlugInSearchHandle) == 4, "a search handle is 32 bits on x86");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, filePath) == 12, "PlugInFindData.filePath");
VANTOR_STATIC_ASSERT(offsetof(PlugInFindData, findData) == 272, "PlugInFindData.findData");
VANTOR_STATIC_ASSERT(sizeof(PlugInFindData) == 592, "PlugInFindData size");
#endif

/** @} */

/* @records-plugin */

/** @defgroup addresses Address records
 * The suite's two printer address records, their conversion, service
 * addresses, the service look-up and byte order. See @ref addresses_guide.
 * @{ */

/** @name Family codes
 * The first 16-bit field of every address slot, in host order. The local
 * families name printer ports; a Zebaddr holds only #ZEB_FAMILY_LPT.
 * @{ */
#define ZEB_FAMILY_INET        ((uint16_t)2)      /**< Internet socket address (AF_INET). */
#define ZEB_FAMILY_IPX         ((uint16_t)6)      /**< IPX socket address (AF_IPX). */
#define ZEB_FAMILY_APPLETALK   ((uint16_t)16)     /**< AppleTalk socket address (AF_APPLETALK). */
#define ZEB_FAMILY_LPT         ((uint16_t)0x9707) /**< Local port "LPTn:". */
#define ZEB_FAMILY_LPT_USB     ((uint16_t)0x9807) /**< Local port "LPT_USBn:" (Pyxaddr only). */
#define ZEB_FAMILY_LPT_DOT_USB ((uint16_t)0x980A) /**< Local port "LPT.USBn:" (Pyxaddr only). */
#define ZEB_FAMILY_USB         ((uint16_t)0x9901) /**< Local port "USBnnn" (Pyxaddr only). */
/** @} */

/** @name Protocol numbers
 * The records' `protocol` field for network addresses.
 * @{ */
#define ZEB_PROTOCOL_TCP ((uint16_t)6)    /**< TCP. */
#define ZEB_PROTOCOL_UDP ((uint16_t)17)   /**< UDP. */
#define ZEB_PROTOCOL_IPX ((uint16_t)1000) /**< IPX. */
/** @} */

/** @name Service numbers of VantorMakeAddrByService()
 * 0, 3 to 10 and 13 and above are not services.
 * @{ */
#define ZEB_SERVICE_SNMP      ((uint16_t)1)  /**< Internet port 161, IPX socket 0x900F. */
#define ZEB_SERVICE_SNMP_TRAP ((uint16_t)2)  /**< Internet port 162, IPX socket 0x9010. */
#define ZEB_SERVICE_SUITE     ((uint16_t)11) /**< Internet port and IPX socket 47545 (0xB9B9). */
#define ZEB_SERVICE_ANY_PORT  ((uint16_t)12) /**< Port or socket number 0. */
/** @} */

/** The one socket type VantorMakeAddrByService() tells apart (SOCK_DGRAM). */
#define ZEB_SOCKET_DATAGRAM ((uint16_t)2)

/** @name Field sizes in bytes
 * @{ */
#define ZEB_SOCKADDR_SIZE      16 /**< A Windows Sockets socket address. */
#define ZEBADDR_SLOT_SIZE      26 /**< One slot of a Zebaddr. */
#define ZEBADDR_PORT_NAME_SIZE 22 /**< ZebaddrLocalPort::portName, terminator included. */
#define PYXADDR_SLOT_SIZE      16 /**< One slot of a Pyxaddr. */
#define PYXADDR_PORT_NAME_SIZE 14 /**< PyxaddrLocalName::portName, terminator included. */
#define NET_SERVICE_NAME_SIZE  64 /**< NetServiceInfo::serviceName, terminator included. */
#define NET_PROTOCOL_NAME_SIZE 64 /**< NetServiceInfo::protocolName, terminator included. */
/** @} */

/** Internet socket address; port and address in network byte order. */
typedef struct ZebInetAddress {
  uint16_t family;    /**< #ZEB_FAMILY_INET. */
  uint16_t port;      /**< Port number, network byte order. */
  uint8_t address[4]; /**< IPv4 address, network byte order. */
  uint8_t zero[8];    /**< Zero. */
} ZebInetAddress;
VANTOR_STATIC_ASSERT(sizeof(ZebInetAddress) == ZEB_SOCKADDR_SIZE, "ZebInetAddress is 16 bytes");
VANTOR_STATIC_ASSERT(offsetof(ZebInetAddress, family) == 0, "ZebInetAddress.family at 0");
VANTOR_STATIC_ASSERT(offsetof(ZebInetAddress, port) == 2, "ZebInetAddress.port at 2");
VANTOR_STATIC_ASSERT(offsetof(ZebInetAddress, address) == 4, "ZebInetAddress.address at 4");
VANTOR_STATIC_ASSERT(offsetof(ZebInetAddress, zero) == 8, "ZebInetAddress.zero at 8");

/** IPX socket address; socket number in network byte order. */
typedef struct ZebIpxAddress {
  uint16_t family;       /**< #ZEB_FAMILY_IPX. */
  uint8_t network[4];    /**< Network number. */
  uint8_t node[6];       /**< Node number. */
  uint16_t socketNumber; /**< Socket number, network byte order. */
  uint8_t unused[2];     /**< Padding: an IPX socket address is 14 bytes. */
} ZebIpxAddress;
VANTOR_STATIC_ASSERT(sizeof(ZebIpxAddress) == ZEB_SOCKADDR_SIZE, "ZebIpxAddress is 16 bytes");
VANTOR_STATIC_ASSERT(offsetof(ZebIpxAddress, family) == 0, "ZebIpxAddress.family at 0");
VANTOR_STATIC_ASSERT(offsetof(ZebIpxAddress, network) == 2, "ZebIpxAddress.network at 2");
VANTOR_STATIC_ASSERT(offsetof(ZebIpxAddress, node) == 6, "ZebIpxAddress.node at 6");
VANTOR_STATIC_ASSERT(offsetof(ZebIpxAddress, socketNumber) == 12, "ZebIpxAddress.socketNumber at 12");
VANTOR_STATIC_ASSERT(offsetof(ZebIpxAddress, unused) == 14, "ZebIpxAddress.unused at 14");

/** A local printer port in a Zebaddr slot. */
typedef struct ZebaddrLocalPort {
  uint16_t family;                       /**< #ZEB_FAMILY_LPT. */
  uint16_t port;                         /**< Port field; only its low 8 bits survive a conversion. */
  char portName[ZEBADDR_PORT_NAME_SIZE]; /**< Port name such as "LPT1:", terminated within the field. */
} ZebaddrLocalPort;
VANTOR_STATIC_ASSERT(sizeof(ZebaddrLocalPort) == ZEBADDR_SLOT_SIZE, "ZebaddrLocalPort is 26 bytes");
VANTOR_STATIC_ASSERT(offsetof(ZebaddrLocalPort, family) == 0, "ZebaddrLocalPort.family at 0");
VANTOR_STATIC_ASSERT(offsetof(ZebaddrLocalPort, port) == 2, "ZebaddrLocalPort.port at 2");
VANTOR_STATIC_ASSERT(offsetof(ZebaddrLocalPort, portName) == 4, "ZebaddrLocalPort.portName at 4");

/** A Zebaddr slot: a socket address in its first 16 bytes, or a local port. */
typedef union ZebaddrSlot {
  uint8_t bytes[ZEBADDR_SLOT_SIZE]; /**< The slot's bytes. */
  uint16_t family;                  /**< Family code, which tells the other members apart. */
  ZebInetAddress inet;              /**< #ZEB_FAMILY_INET. */
  ZebIpxAddress ipx;                /**< #ZEB_FAMILY_IPX. */
  ZebaddrLocalPort local;           /**< #ZEB_FAMILY_LPT. */
} ZebaddrSlot;
VANTOR_STATIC_ASSERT(sizeof(ZebaddrSlot) == ZEBADDR_SLOT_SIZE, "ZebaddrSlot is 26 bytes");

/** The suite's own address record (54 bytes, fixed layout, no padding). */
typedef struct Zebaddr {
  uint16_t protocol; /**< Protocol number (#ZEB_PROTOCOL_TCP ...) or a local protocol code. */
  ZebaddrSlot addr;  /**< First slot: the address. */
  ZebaddrSlot addr2; /**< Second slot. */
} Zebaddr;
VANTOR_STATIC_ASSERT(sizeof(Zebaddr) == 54, "Zebaddr is 54 bytes");
VANTOR_STATIC_ASSERT(offsetof(Zebaddr, protocol) == 0, "Zebaddr.protocol at 0");
VANTOR_STATIC_ASSERT(offsetof(Zebaddr, addr) == 2, "Zebaddr.addr at 2");
VANTOR_STATIC_ASSERT(offsetof(Zebaddr, addr2) == 28, "Zebaddr.addr2 at 28");

/** First slot of a local port in a Pyxaddr: number and class. A local port
 * takes both slots, the name is in the second (PyxaddrLocalName). */
typedef struct PyxaddrLocalPort {
  uint16_t family;        /**< One of the four local families. */
  uint8_t portNumber;     /**< First run of digits of the port name, modulo 256. */
  uint8_t portLow;        /**< Low 8 bits of the Zebaddr's port field. */
  uint16_t protocolClass; /**< 1 for the protocol codes 0x106 and 0x111, 2 for 0x10E, else 0. */
  uint8_t zero[10];       /**< Zero. */
} PyxaddrLocalPort;
VANTOR_STATIC_ASSERT(sizeof(PyxaddrLocalPort) == PYXADDR_SLOT_SIZE, "PyxaddrLocalPort is 16 bytes");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalPort, family) == 0, "PyxaddrLocalPort.family at 0");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalPort, portNumber) == 2, "PyxaddrLocalPort.portNumber at 2");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalPort, portLow) == 3, "PyxaddrLocalPort.portLow at 3");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalPort, protocolClass) == 4, "PyxaddrLocalPort.protocolClass at 4");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalPort, zero) == 6, "PyxaddrLocalPort.zero at 6");

/** Second slot of a local port in a Pyxaddr: the name. */
typedef struct PyxaddrLocalName {
  uint16_t family;                       /**< #ZEB_FAMILY_LPT. */
  char portName[PYXADDR_PORT_NAME_SIZE]; /**< Port name, terminated within the field (at most 13 characters).
                                          */
} PyxaddrLocalName;
VANTOR_STATIC_ASSERT(sizeof(PyxaddrLocalName) == PYXADDR_SLOT_SIZE, "PyxaddrLocalName is 16 bytes");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalName, family) == 0, "PyxaddrLocalName.family at 0");
VANTOR_STATIC_ASSERT(offsetof(PyxaddrLocalName, portName) == 2, "PyxaddrLocalName.portName at 2");

/** A Pyxaddr slot: a socket address, or one half of a local port. */
typedef union PyxaddrSlot {
  uint8_t bytes[PYXADDR_SLOT_SIZE]; /**< The slot's bytes. */
  uint16_t family;                  /**< Family code, which tells the other members apart. */
  ZebInetAddress inet;              /**< #ZEB_FAMILY_INET. */
  ZebIpxAddress ipx;                /**< #ZEB_FAMILY_IPX. */
  PyxaddrLocalPort localPort;       /**< First slot of a local port. */
  PyxaddrLocalName localName;       /**< Second slot of a local port. */
} PyxaddrSlot;
VANTOR_STATIC_ASSERT(sizeof(PyxaddrSlot) == PYXADDR_SLOT_SIZE, "PyxaddrSlot is 16 bytes");

/** The compact address record: two slots of socket-address size (34 bytes). */
typedef struct Pyxaddr {
  uint16_t protocol; /**< As Zebaddr::protocol. */
  PyxaddrSlot addr;  /**< First slot. */
  PyxaddrSlot addr2; /**< Second slot. */
} Pyxaddr;
VANTOR_STATIC_ASSERT(sizeof(Pyxaddr) == 34, "Pyxaddr is 34 bytes");
VANTOR_STATIC_ASSERT(offsetof(Pyxaddr, protocol) == 0, "Pyxaddr.protocol at 0");
VANTOR_STATIC_ASSERT(offsetof(Pyxaddr, addr) == 2, "Pyxaddr.addr at 2");
VANTOR_STATIC_ASSERT(offsetof(Pyxaddr, addr2) == 18, "Pyxaddr.addr2 at 18");

/** What VantorGetNetServiceInfo() reports about a service (134 bytes). */
typedef struct NetServiceInfo {
  uint16_t port;     /**< Port, network byte order. */
  uint16_t family;   /**< #ZEB_FAMILY_INET for the protocol names "udp", "UDP", "tcp" or "TCP", else 0. */
  uint16_t reserved; /**< Never written. */
  char serviceName[NET_SERVICE_NAME_SIZE];   /**< Official service name, cut to fit, always terminated. */
  char protocolName[NET_PROTOCOL_NAME_SIZE]; /**< Protocol name, cut to fit, always terminated. */
} NetServiceInfo;
VANTOR_STATIC_ASSERT(sizeof(NetServiceInfo) == 134, "NetServiceInfo is 134 bytes");
VANTOR_STATIC_ASSERT(offsetof(NetServiceInfo, port) == 0, "NetServiceInfo.port at 0");
VANTOR_STATIC_ASSERT(offsetof(NetServiceInfo, family) == 2, "NetServiceInfo.family at 2");
VANTOR_STATIC_ASSERT(offsetof(NetServiceInfo, reserved) == 4, "NetServiceInfo.reserved at 4");
VANTOR_STATIC_ASSERT(offsetof(NetServiceInfo, serviceName) == 6, "NetServiceInfo.serviceName at 6");
VANTOR_STATIC_ASSERT(offsetof(NetServiceInfo, protocolName) == 70, "NetServiceInfo.protocolName at 70");

/** @} */

/* @records-addressing */

#if defined(_WIN32)

/* ------------------------------------------------------------------------
 * Lifecycle and debug
 * ------------------------------------------------------------------------ */

/** @defgroup lifecycle Lifecycle and debug
 * Reference-counted start-up and shut-down, and the inert debug exports.
 * See @ref threading_guide for the main context.
 * @{ */

/** Starts the library, or counts one more start-up.
 *
 * Only the first call does work: it makes the calling thread the main context
 * (a hidden context window that calls marshalled with VantorYieldToMain() run
 * in), empties the plug-in table and locates the library's profile
 * (VantorInitializeProfile() with the library's own module). The main thread
 * must run a message loop. A call that comes while another thread's first
 * start-up is still under way returns once that one is done; from a DLL entry
 * point (under the loader's lock) it returns at once.
 *
 * @return #VANTOR_OK; #VANTOR_ERROR when the first start-up cannot create the
 *         main context window. The count is raised even then: a later call
 *         gives #VANTOR_OK without a main context, and one VantorShutdown()
 *         per call is still needed.
 * @note Any thread, also from a DLL entry point; pair every call with one
 *       VantorShutdown(). */
VantorResult VANTOR_API VantorStartup(void) VANTOR_NOEXCEPT;
/** Counts one shut-down; the last one stops the library.
 *
 * The last call unloads the plug-ins still held in the plug-in table, removes
 * the main context and destroys its window; calls still queued for it are not
 * run (those with a discard get it, before the plug-ins go). Worker threads,
 * instance bindings, pending timers and the profile path outlive it: destroy
 * workers and stop timers before unloading the library.
 *
 * @return Always #VANTOR_OK.
 * @note Any thread, also from a DLL entry point; it waits for no other thread.
 *       A window is destroyed only by its own thread: a last shut-down made
 *       on another thread than the first start-up hands the main window to
 *       that thread, which destroys it at its next dispatch or as it ends, and
 *       the library stays mapped until then. */
VantorResult VANTOR_API VantorShutdown(void) VANTOR_NOEXCEPT;

/* @functions-lifecycle */

/** Does nothing; the same function as VantorDebugSetModuleName(). The values
 * are pointer-sized, since callers pass texts in them.
 * @param first ignored. @param second ignored. @param third ignored.
 * @return Nothing. */
void VANTOR_API VantorAssert(uintptr_t first, uintptr_t second, uintptr_t third) VANTOR_NOEXCEPT;
/** Does nothing; the same function as VantorAssert().
 * @param first ignored. @param second ignored. @param third ignored.
 * @return Nothing. */
void VANTOR_API VantorDebugSetModuleName(uintptr_t first, uintptr_t second, uintptr_t third) VANTOR_NOEXCEPT;
/** Does nothing.
 * @param first ignored. @param second ignored. @param third ignored.
 * @return Nothing. */
void VANTOR_API VantorDebugSetModuleID(uintptr_t first, uintptr_t second, uintptr_t third) VANTOR_NOEXCEPT;
/** Does nothing and reads none of its arguments; the caller removes them
 * (cdecl).
 * @param format ignored, may be null.
 * @return Nothing. */
void VANTOR_CDECL VantorDebugTraceX(const char* format, ...) VANTOR_NOEXCEPT;
/** @return Always 0, started or not. */
uint16_t VANTOR_API VantorGetDebugLevel(void) VANTOR_NOEXCEPT;

/** @} */

/* ------------------------------------------------------------------------
 * Memory, locks, registry, system version, tick count and sleep
 * ------------------------------------------------------------------------ */

/** @defgroup system System utilities
 * Thin wrappers over memory, locks, the registry, the system version, the
 * tick counter and sleeping. Any thread may call them.
 * @{ */

/** Allocates a zero-filled block of moveable global memory, locked for its
 * whole life.
 * @param ignored not looked at.
 * @param size bytes; 0 gives null.
 * @return The block, or null when it cannot be allocated. Free it with
 *         VantorMemFree(); it belongs to the caller. */
void* VANTOR_API VantorMemAlloc(uint32_t ignored, uint32_t size) VANTOR_NOEXCEPT;
/** Resizes a block of VantorMemAlloc() or VantorMemReAlloc().
 * @param block the block; null or any other pointer gives null.
 * @param size new size in bytes; 0 gives null.
 * @return The resized block (it may have moved), or null when it cannot be
 *         resized; the block then stays allocated as it was. */
void* VANTOR_API VantorMemReAlloc(void* block, uint32_t size) VANTOR_NOEXCEPT;
/** Frees a block of VantorMemAlloc() or VantorMemReAlloc().
 * @param block the block.
 * @return #VANTOR_OK; #VANTOR_ERROR for null or a pointer that is not the
 *         start of such a block. */
VantorResult VANTOR_API VantorMemFree(void* block) VANTOR_NOEXCEPT;
/** Tells whether a range can be written (the system's IsBadWritePtr); cdecl.
 * @param pointer start of the range; null gives 1 without asking the system.
 * @param size bytes.
 * @return 1 when the range is not writable or the pointer is null, else 0. */
uint32_t VANTOR_CDECL VantorIsBadWritePtr(void* pointer, uint32_t size) VANTOR_NOEXCEPT;

/** A recursive lock (a critical section) behind an opaque handle. */
typedef void* VantorLockHandle;
/** Makes a lock.
 * @param lockOut receives the lock, or null when none can be made; a null
 *        lockOut makes nothing.
 * @return Nothing: the lock, or null, is in @p lockOut.
 * @note Delete it with VantorCSDelete(); it belongs to the caller. */
void VANTOR_API VantorCSCreate(VantorLockHandle* lockOut) VANTOR_NOEXCEPT;
/** Deletes a lock of VantorCSCreate(); null does nothing. No thread may hold
 * or wait for it. @param lock the lock. @return Nothing. */
void VANTOR_API VantorCSDelete(VantorLockHandle lock) VANTOR_NOEXCEPT;
/** Enters a lock, waiting while another thread holds it; a thread may enter
 * again what it holds, and leaves once per enter. Null does nothing.
 * @param lock the lock. @return Nothing. */
void VANTOR_API VantorCSEnter(VantorLockHandle lock) VANTOR_NOEXCEPT;
/** Leaves a lock the calling thread entered; null does nothing.
 * @param lock the lock. @return Nothing. */
void VANTOR_API VantorCSLeave(VantorLockHandle lock) VANTOR_NOEXCEPT;

/** Opens a registry key (RegOpenKeyExA).
 * @param key an open key or a predefined root key.
 * @param subKey name of the subkey; null or empty opens key itself again.
 * @param options passed to the system (0).
 * @param access access mask, such as KEY_READ.
 * @param keyOut receives the opened key; required (null gives #VANTOR_ERROR).
 * @return #VANTOR_OK, or #VANTOR_ERROR when the system refuses; the system's
 *         error code is not passed on. Close the key with VantorRegCloseKey(). */
VantorResult VANTOR_API VantorRegOpenKey(HKEY key, const char* subKey, DWORD options, REGSAM access,
                                         HKEY* keyOut) VANTOR_NOEXCEPT;
/** Reads a value of an open key (RegQueryValueExA), every argument passed
 * through.
 * @param key an open key.
 * @param valueName the value; null or empty names the key's default value.
 * @param reserved must be null.
 * @param typeOut receives the value type (REG_SZ ...); may be null.
 * @param data receives the data; null asks only for the size.
 * @param sizeInOut in: capacity of data in bytes; out: bytes of the value.
 *        May be null only when data is null. A string is terminated only if
 *        it was stored with its terminator.
 * @return #VANTOR_OK, or #VANTOR_ERROR (no such value, data too small, a
 *         null the system refuses). */
VantorResult VANTOR_API VantorRegQueryValue(HKEY key, const char* valueName, DWORD* reserved, DWORD* typeOut,
                                            BYTE* data, DWORD* sizeInOut) VANTOR_NOEXCEPT;
/** Closes a key of VantorRegOpenKey().
 * @param key the key. @return #VANTOR_OK or #VANTOR_ERROR. */
VantorResult VANTOR_API VantorRegCloseKey(HKEY key) VANTOR_NOEXCEPT;
/** Opens root\\subKey for reading, reads one value and closes the key again.
 * @param root an open key or a predefined root key.
 * @param subKey the subkey.
 * @param valueName the value.
 * @param typeOut as VantorRegQueryValue().
 * @param data as VantorRegQueryValue().
 * @param sizeInOut as VantorRegQueryValue().
 * @return #VANTOR_OK, or #VANTOR_ERROR when the key does not open or the
 *         value cannot be read. */
VantorResult VANTOR_API VantorGetRegValue(HKEY root, const char* subKey, const char* valueName,
                                          DWORD* typeOut, BYTE* data, DWORD* sizeInOut) VANTOR_NOEXCEPT;

/** The system's version (GetVersionExA).
 * @param platformIdOut receives the platform id (2: Windows NT).
 * @param majorOut receives the major version.
 * @param minorOut receives the minor version.
 * @return #VANTOR_OK; #VANTOR_ERROR when one of the three pointers is null
 *         (nothing written) or the system call fails (all three set to 0). */
VantorResult VANTOR_API VantorGetOsVersion(uint32_t* platformIdOut, uint32_t* majorOut,
                                           uint32_t* minorOut) VANTOR_NOEXCEPT;
/** @return Milliseconds since system start, wrapping after 49.7 days; never 0. */
uint32_t VANTOR_API VantorGetTickCount(void) VANTOR_NOEXCEPT;
/** Suspends the calling thread (Sleep); 0 returns at once without giving up
 * the time slice. It dispatches no messages.
 * @param milliseconds the time. @return Nothing. */
void VANTOR_API VantorSleep(uint32_t milliseconds) VANTOR_NOEXCEPT;

/** @} */

/* ------------------------------------------------------------------------
 * Worker threads, contexts, messages and marshalled calls
 * ------------------------------------------------------------------------ */

/** @defgroup contexts Contexts, workers, messages and marshalled calls
 * A context is a thread that owns a hidden context window; messages and
 * marshalled calls sent or posted to it run on that thread, inside its
 * message dispatching. See @ref threading_guide.
 * @{ */

/** Ends a worker's message loop when posted to its thread or to a window of
 * it; the loop never dispatches it (sent, it reaches the handler). Reserved:
 * never pass it to the message functions. */
#define VANTOR_WM_CONTEXT_STOP 0x8009u /* WM_APP + 9 */
/** Window message that carries a marshalled call; its lParam is a record the
 * window frees. One whose record the library did not post to that window is
 * ignored: nothing runs, nothing is freed. Reserved: never pass it to the
 * message functions. */
#define VANTOR_WM_CONTEXT_CALL 0x800Au /* WM_APP + 10 */

/** Receives a worker's ordinary window messages, on the worker thread.
 * @param window the context window. @param message the message.
 * @param wParam its first value. @param lParam its second value.
 * @return The message's result; 0 hands the message on to DefWindowProcA (so
 *         a WM_CLOSE answered with 0 destroys the context window). */
typedef LRESULT(VANTOR_API* VantorMessageHandler)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/** A marshalled call; it runs on the target context's thread with the two
 * values it was posted with, pointer-sized so that either may carry a pointer.
 * @param first the first value. @param second the second value. */
typedef void(VANTOR_API* VantorContextCallProc)(uintptr_t first, uintptr_t second);

/** Starts a worker thread that owns a context window with this handler and
 * runs a message loop until VantorThreadDestroy().
 *
 * The call waits (at most 5 s) until the worker's window exists. Messages
 * that reach the window before the handler is attached go to DefWindowProcA;
 * marshalled calls run from the start. The worker reserves 1 MB of stack, the
 * most its handler and the calls it runs may use.
 *
 * @param threadIdOut receives the worker's thread id, the context's name;
 *        required.
 * @param windowOut receives its context window; required.
 * @param handler the worker's message handler; required.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null argument (nothing written or
 *         started) or when the worker cannot be started (0 written through
 *         threadIdOut, windowOut not written); at once from a DLL entry point,
 *         where no thread can start, with the last error
 *         ERROR_POSSIBLE_DEADLOCK.
 * @note Any thread but one in a DLL entry point. The worker belongs to the
 *       caller: destroy it before the library is unloaded. */
VantorResult VANTOR_API VantorThreadCreate(uint32_t* threadIdOut, HWND* windowOut,
                                           VantorMessageHandler handler) VANTOR_NOEXCEPT;
/** Stops a worker after what is already queued for it and waits for it to
 * end (at most 30 s), handling messages sent to the calling thread meanwhile
 * (so a worker sending to this thread finishes its send). The stop survives
 * the worker's nested message loops (a modal dialog, a message box).
 *
 * Calls by thread id and by a bound instance fail from the moment the worker
 * leaves the tables; its instance bindings go once its thread has ended;
 * anything posted to its window after the stop is never handled.
 *
 * @param threadId a worker of VantorThreadCreate(); 0, an unknown id, an id
 *        destroyed already and the main context's thread do nothing.
 * @return #VANTOR_OK once the worker has ended (also for an id that names no
 *         worker); #VANTOR_ERROR_TIMEOUT when it still runs after the wait: it
 *         has its stop, goes back to the priority it had and ends on its own
 *         once its handler returns. From a DLL entry point, where no thread
 *         can end, #VANTOR_ERROR_TIMEOUT at once with the last error
 *         ERROR_POSSIBLE_DEADLOCK: the worker has its stop and ends once the
 *         loader is free.
 * @note Any thread; every call for one worker waits for it, whichever came
 *       first. Not meant for the worker itself: a worker that calls it only
 *       asks for its own stop, and a later call by another thread still waits
 *       for it to end. */
VantorResult VANTOR_API VantorThreadDestroy(uint32_t threadId) VANTOR_NOEXCEPT;

/** Sends a message to a thread's context window and waits until its thread
 * has handled it (SendMessageA); the message's result is discarded. For the
 * caller's own window the handler runs at once. While waiting, the caller
 * still handles messages sent to its own windows.
 * @param threadId the context (the main thread or a worker).
 * @param message the message; not #VANTOR_WM_CONTEXT_CALL.
 * @param wParam passed through. @param lParam passed through.
 * @return #VANTOR_OK; #VANTOR_ERROR when the thread has no context window. */
VantorResult VANTOR_API VantorSendMessage(uint32_t threadId, UINT message, WPARAM wParam,
                                          LPARAM lParam) VANTOR_NOEXCEPT;
/** Posts a message to a thread's context window and returns at once
 * (PostMessageA).
 * @param threadId the context. @param message the message; not
 *        #VANTOR_WM_CONTEXT_CALL. @param wParam passed through.
 * @param lParam passed through.
 * @return #VANTOR_OK, also when the post itself fails; #VANTOR_ERROR when the
 *         thread has no context window. */
VantorResult VANTOR_API VantorPostMessage(uint32_t threadId, UINT message, WPARAM wParam,
                                          LPARAM lParam) VANTOR_NOEXCEPT;
/** Sends a message with a time-out (SendMessageTimeoutA, every argument
 * passed through).
 * @param threadId the context. @param message the message; not
 *        #VANTOR_WM_CONTEXT_CALL. @param wParam passed through.
 * @param lParam passed through. @param flags SMTO_ flags.
 * @param timeoutMs the time-out in milliseconds.
 * @param resultOut receives the message's result; may be null.
 * @return #VANTOR_OK; #VANTOR_ERROR when the thread has no context window;
 *         #VANTOR_ERROR_TIMEOUT when the time ran out (the system left the
 *         last error 0 or set ERROR_TIMEOUT); #VANTOR_ERROR_SYSTEM for any
 *         other failure, with the system's last error still set. */
VantorResult VANTOR_API VantorSendMessageTimeout(uint32_t threadId, UINT message, WPARAM wParam,
                                                 LPARAM lParam, UINT flags, UINT timeoutMs,
                                                 DWORD_PTR* resultOut) VANTOR_NOEXCEPT;

/** The calling thread's id, whether or not it owns a context window.
 * @param threadIdOut receives the id; required.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null threadIdOut. */
VantorResult VANTOR_API VantorGetContext(uint32_t* threadIdOut) VANTOR_NOEXCEPT;
/** Binds an instance value to a thread id. There is no unbinding: the
 * binding holds while that thread lives, across its shut-downs and start-ups
 * (calls by the instance fail while the thread has no context window), and
 * is dropped once the thread has ended, so a later thread that gets the same
 * id is never reached through it.
 * @param instance any value but 0.
 * @param threadId the thread; 0 binds the calling thread. It need not own a
 *        context window yet.
 * @return #VANTOR_OK; #VANTOR_ERROR for instance 0 or an instance bound
 *         already to a thread that still runs (the first binding stays). */
VantorResult VANTOR_API VantorBindInstanceToContext(uint32_t instance, uint32_t threadId) VANTOR_NOEXCEPT;

/** Marshals a call to a thread's context: queued at once, run later on that
 * thread, in the order posted. A function that is not executable code when
 * its turn comes is skipped silently; calls still queued when the window is
 * destroyed are not run.
 * @param threadId the context.
 * @param function the call; required.
 * @param first passed to it. @param second passed to it.
 * @return #VANTOR_OK once queued; #VANTOR_ERROR for a null function, a
 *         thread without a context window, no memory for the call's record,
 *         or a failed post. */
VantorResult VANTOR_API VantorChangeContext(uint32_t threadId, VantorContextCallProc function,
                                            uintptr_t first, uintptr_t second) VANTOR_NOEXCEPT;
/** As VantorChangeContext(), to the thread an instance is bound to.
 * @param instance a value bound by VantorBindInstanceToContext().
 * @param function the call; required. @param first passed to it.
 * @param second passed to it.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null function, an unbound instance,
 *         a bound thread without a context window, or as
 *         VantorChangeContext() fails. */
VantorResult VANTOR_API VantorChangeContextByInstance(uint32_t instance, VantorContextCallProc function,
                                                      uintptr_t first, uintptr_t second) VANTOR_NOEXCEPT;
/** As VantorChangeContext(), to the main context (the thread of the first
 * VantorStartup()).
 * @param function the call; required. @param first passed to it.
 * @param second passed to it.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null function, while the library
 *         is not started, or as VantorChangeContext() fails. */
VantorResult VANTOR_API VantorYieldToMain(VantorContextCallProc function, uintptr_t first,
                                          uintptr_t second) VANTOR_NOEXCEPT;
/** As VantorChangeContext(), to the calling thread's own context: the call
 * runs after the message now being handled, once the caller is back in its
 * message loop.
 * @param function the call; required. @param first passed to it.
 * @param second passed to it.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null function, a thread without a
 *         context window, or as VantorChangeContext() fails. */
VantorResult VANTOR_API VantorYield(VantorContextCallProc function, uintptr_t first,
                                    uintptr_t second) VANTOR_NOEXCEPT;

/** The run of a marshalled call with a discard: called once, on the target
 * context's thread, inside its message dispatching.
 * @param context the caller's pointer, as it was queued. */
typedef void(VANTOR_API* VantorCallRun)(void* context);
/** The discard of a marshalled call with a discard: called once instead of
 * the run when an accepted call will never run; see VantorChangeContextEx().
 * @param context the caller's pointer, as it was queued. */
typedef void(VANTOR_API* VantorCallDiscard)(void* context);

/** As VantorChangeContext(), with a context pointer and a discard, so that
 * a caller whose call carries data can always free it.
 *
 * For every call it accepts (#VANTOR_OK), the library calls exactly one of
 * `run(context)` and `discard(context)`, never both, never twice, and never
 * while it holds a lock of its own:
 * - `run` on the target context's thread, inside its message dispatching, in
 *   the order the calls were queued (the same order as the calls without a
 *   discard, with which they share the queue);
 * - `discard` when the call will never run, on the thread that ends the
 *   context's window, before the export that ended it returns: on a worker's
 *   own thread as it ends (so before VantorThreadDestroy() returns, also for
 *   a worker that left its loop through WM_QUIT or a posted
 *   #VANTOR_WM_CONTEXT_STOP), on the thread of the last
 *   VantorShutdown() for calls to the main context (before the plug-ins are
 *   freed, so a plug-in's discard still has its code), on the target's
 *   thread for a run that is no executable code when its turn comes, and on
 *   the thread of the FreeLibrary that unloads the library for anything still
 *   outstanding then (under the system's loader lock). A worker that outlives
 *   the stop wait of VantorThreadDestroy() discards its calls when it ends.
 * At process exit nothing is called: the process's memory goes with it.
 *
 * A call refused at once (#VANTOR_ERROR: null `run`, no such context, no
 * memory, a post the system refused) calls neither: the caller still owns
 * the context.
 *
 * @param threadId the context.
 * @param run called on the target thread; required.
 * @param discard called when the call will never run; may be null when the
 *        caller needs no notice.
 * @param context passed to either; the library never reads it.
 * @return #VANTOR_OK once queued; #VANTOR_ERROR for a null run, a thread
 *         without a context window, no memory or a failed post. */
VantorResult VANTOR_API VantorChangeContextEx(uint32_t threadId, VantorCallRun run, VantorCallDiscard discard,
                                              void* context) VANTOR_NOEXCEPT;
/** As VantorChangeContextEx(), to the thread an instance is bound to (the
 * route of VantorChangeContextByInstance()).
 * @param instance a value bound by VantorBindInstanceToContext().
 * @param run required. @param discard may be null. @param context passed on.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null run, an unbound instance or a
 *         bound thread without a context window (neither is called). */
VantorResult VANTOR_API VantorChangeContextByInstanceEx(uint32_t instance, VantorCallRun run,
                                                        VantorCallDiscard discard,
                                                        void* context) VANTOR_NOEXCEPT;
/** As VantorChangeContextEx(), to the main context (the route of
 * VantorYieldToMain()); calls still queued at the last VantorShutdown() are
 * discarded on its thread before it returns.
 * @param run required. @param discard may be null. @param context passed on.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null run or while the library is
 *         not started (neither is called). */
VantorResult VANTOR_API VantorYieldToMainEx(VantorCallRun run, VantorCallDiscard discard,
                                            void* context) VANTOR_NOEXCEPT;
/** As VantorChangeContextEx(), to the calling thread's own context (the route
 * of VantorYield()): the run comes after the message now being handled.
 * @param run required. @param discard may be null. @param context passed on.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null run or a thread without a
 *         context window (neither is called). */
VantorResult VANTOR_API VantorYieldEx(VantorCallRun run, VantorCallDiscard discard,
                                      void* context) VANTOR_NOEXCEPT;

/** @} */

/* @functions-context */

/* ------------------------------------------------------------------------
 * One-shot timers
 * ------------------------------------------------------------------------ */

/** @defgroup timers One-shot timers
 * A callback once, on the thread that started the timer. See
 * @ref threading_guide.
 * @{ */

/** Called once, on the thread that started the timer, inside its message
 * dispatching.
 * @param timerId the id VantorTimerStart() stored; no longer pending.
 * @param userValue the caller's value, pointer-sized so that it may carry a
 *        pointer. */
typedef void(VANTOR_API* VantorTimerCallback)(uint32_t timerId, uintptr_t userValue);
/** Starts a one-shot timer. The calling thread must dispatch messages for it
 * to fire; one that never does keeps the timer pending until
 * VantorTimerStop().
 * @param timerIdOut receives the id, unique among pending timers of the
 *        process; written only on success. Required.
 * @param interval milliseconds, passed to the system unchanged (0 included).
 * @param callback called once; required.
 * @param userValue passed to the callback.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null callback or timerIdOut (no
 *         timer started), no memory for the timer's record, or when the
 *         system gives no timer.
 * @note Stop every pending timer before the library is unloaded. */
VantorResult VANTOR_API VantorTimerStart(uint32_t* timerIdOut, uint32_t interval,
                                         VantorTimerCallback callback, uintptr_t userValue) VANTOR_NOEXCEPT;
/** Stops a pending timer; any thread may. After #VANTOR_OK the callback is
 * never called. From another thread than the starting one, that thread kills
 * the system timer at its next dispatch when it is a context (otherwise at
 * its next expiry). A timer whose thread ended with it pending is still
 * pending and is stopped with #VANTOR_OK.
 * @param timerId an id of VantorTimerStart().
 * @return #VANTOR_OK; #VANTOR_ERROR unless the timer is still pending (never
 *         given, fired already, also while its callback runs, or stopped). */
VantorResult VANTOR_API VantorTimerStop(uint32_t timerId) VANTOR_NOEXCEPT;

/** @} */

/* @functions-timer */

/* ------------------------------------------------------------------------
 * Profile: the library's own file ("zebqrv.dat") and caller-named files
 * ------------------------------------------------------------------------ */

/** @defgroup profile Profile
 * INI-format settings files: the library's own "zebqrv.dat" and files the
 * caller names. See @ref profile_guide for the file format, the scrambled
 * formats and the rules below.
 *
 * Common rules: text is narrow and NUL-terminated. A null section in a string
 * read lists the section names, a null key the keys of the section: each name
 * followed by a terminator and one more terminator after the last; the result
 * counts the names' terminators but not the last one, and is size - 2 when a
 * name was cut. A value that does not fit is cut to size - 1 characters and
 * terminated. Null strings are refused as each function says, never
 * dereferenced. A relative path resolves against the process's current
 * directory; a path of any length works (longer ones through the system's
 * long form). Readers set no meaningful last error. Every write that gives 0
 * sets the last error to its reason: ERROR_INVALID_DATA for a section, key or
 * value the reader would not read back as written (a CR, LF or Ctrl-Z, a
 * section line holding `]` or `;`, a key holding `=` or `;`, a value that
 * makes a header, a text over 4095 characters) or for a file that could not
 * be written back whole (a NUL byte, text past a Ctrl-Z, a lone carriage
 * return in a header or key line; text after a NUL in the last line is no
 * text but what a save cut short left, dropped by the next write); ERROR_NOT_FOUND for removing a key or
 * section that is not there; ERROR_NOT_SUPPORTED for removing a file's only
 * section; ERROR_TIMEOUT when another writer held the file past the 10 s
 * bound; ERROR_ACCESS_DENIED for a read-only file, a directory or a device;
 * ERROR_SHARING_VIOLATION for a file another program holds open without
 * sharing writing; ERROR_DISK_FULL; ERROR_NOT_ENOUGH_MEMORY when no memory
 * is left for the save's journal; ERROR_INVALID_PARAMETER for a null
 * section or path; otherwise the system's own code. A refused write leaves
 * the file untouched. Writers of one file are serialised by byte-range locks
 * on the file itself, across threads, processes, sessions and machines (on a
 * share), whatever spelling or hard link names it; a save rewrites the file
 * in place through a journal appended to the file itself (past its text,
 * cut off when the save is done), so it stays the same file (its links, owner
 * and rights stay), a writer killed at any moment, a power loss or a full
 * disk leaves the old content or the new one, and the library's own readers
 * never see any other; a program that merely holds the file open never makes
 * a write fail.
 * Readers accept plain files and the scrambled formats "0x0300" and "0x0200"; writers
 * write plain text.
 *
 * Reads keep copies of up to 8 recently read files (16 MB in all, 8 MB at
 * most each) and answer from a copy only while the file's size, write time,
 * change time, attributes and (on Windows 10 version 1709 and later) index
 * prove it unchanged and its last change is over 2.1 s old. The proof cannot
 * see a program that writes through a memory-mapped view (the system may set
 * its times late), one that sets the change time back, a clock set back by
 * more than 2.1 s, or, on older systems, a link turned to another file of
 * the same size, times and attributes. Setting the environment variable
 * VANTOR_PROFILE_CACHE to "0" makes every read go to the disk (asked on
 * every read).
 * @{ */

/** Locates "zebqrv.dat" for the functions without "Private": the module's
 * directory, then the directory registered as the value "Path" under
 * HKEY_LOCAL_MACHINE\\SOFTWARE\\halden\\qrv\\SETUP; where neither holds a
 * readable file, the file beside the module is named, so that the first
 * write creates it there. The first VantorStartup() calls it with the
 * library's own module; before that the bare name, in the current
 * directory, is used.
 * @param module a module handle whose directory comes first.
 * @return Always 1.
 * @note Not while other threads use the library's profile. */
int32_t VANTOR_API VantorInitializeProfile(HMODULE module) VANTOR_NOEXCEPT;
/** Writes a number as "%d" text into the library's profile.
 * @param section the section; required. @param key the key; null removes the
 *        section. @param value the number.
 * @return 1 written, 0 not (a read-only file is not made writable). */
int32_t VANTOR_API VantorWriteProfileInt(const char* section, const char* key, int32_t value) VANTOR_NOEXCEPT;
/** Writes a value into the library's profile, adding the section and key when
 * missing.
 * @param section the section; null writes nothing (0).
 * @param key the key; null removes the whole section.
 * @param value the value; null removes the key.
 * @return 1 written, 0 not (a read-only file is not made writable, nothing to
 *         remove, or the file cannot be saved). */
int32_t VANTOR_API VantorWriteProfileString(const char* section, const char* key,
                                            const char* value) VANTOR_NOEXCEPT;
/** Reads a number from the library's profile: decimal, or hexadecimal after a
 * leading "0x"; the leading digits of a value count ("12abc" is 12).
 * @param section the section; null gives the default.
 * @param key the key; null gives the default.
 * @param defaultValue given when the key is missing or its value empty.
 * @return The value, or defaultValue. */
int32_t VANTOR_API VantorGetProfileInt(const char* section, const char* key,
                                       int32_t defaultValue) VANTOR_NOEXCEPT;
/** Reads a value, or a list of names, from the library's profile. The last
 * matching key in the file wins; one pair of enclosing quotes ("" or '') is
 * removed from a value.
 * @param section the section; null lists the section names.
 * @param key the key; null lists the keys of the section.
 * @param defaultValue placed in out when the key is missing; required (null
 *        gives 0, out untouched).
 * @param out the caller's buffer; required (null gives 0).
 * @param size capacity of out in bytes, terminator included; 0 gives 0.
 * @return Characters of the value placed in out, terminator not counted
 *         (for a list, as the group's rules say); 0, out holding the
 *         default, for a missing key or section or a file that cannot be
 *         read; the default's length for a missing file. */
int32_t VANTOR_API VantorGetProfileString(const char* section, const char* key, const char* defaultValue,
                                          char* out, uint32_t size) VANTOR_NOEXCEPT;
/** As VantorGetProfileInt() in the section sectionBase followed by the number
 * ("%s%02d": "Port" and 3 give "Port03"). A composed name over 63 characters
 * gives the default.
 * @param sectionBase the section's base name; null is composed as "(null)".
 * @param number the number. @param key the key. @param defaultValue the default.
 * @return The value, or defaultValue. */
int32_t VANTOR_API VantorGetProfileIntEx(const char* sectionBase, int32_t number, const char* key,
                                         int32_t defaultValue) VANTOR_NOEXCEPT;
/** As VantorGetProfileString() in the section sectionBase followed by the
 * number ("%s%02d"). A composed name over 63 characters gives the default.
 * @param sectionBase the section's base name; null is composed as "(null)"
 *        (one value is read, never a list).
 * @param number the number. @param key the key; null lists its keys.
 * @param defaultValue the default. @param out the buffer.
 * @param size its capacity.
 * @return As VantorGetProfileString(). */
int32_t VANTOR_API VantorGetProfileStringEx(const char* sectionBase, int32_t number, const char* key,
                                            const char* defaultValue, char* out,
                                            uint32_t size) VANTOR_NOEXCEPT;

/** Finds a caller-named file by the rule that locates the library's profile:
 * the library's directory, then the registered one.
 * @param fileName the file name; null leaves an empty path.
 * @param pathOut receives the path to pass to the "Private" functions: the
 *        registered directory's file when only that one is readable and it
 *        fits, else the library directory's (which may not exist yet); an
 *        empty text when no candidate fits. Null, or a size of 0 or less,
 *        writes nothing.
 * @param pathOutSize capacity of pathOut in bytes.
 * @return Always 1. */
int32_t VANTOR_API VantorPrivateIntializeProfile(const char* fileName, char* pathOut,
                                                 int32_t pathOutSize) VANTOR_NOEXCEPT;
/** As VantorGetProfileInt() in the file at path.
 * @param section the section. @param key the key.
 * @param defaultValue the default. @param path the file; null gives the default.
 * @return The value, or defaultValue. */
int32_t VANTOR_API VantorGetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                                              const char* path) VANTOR_NOEXCEPT;
/** As VantorGetProfileString() in the file at path.
 * @param section the section. @param key the key.
 * @param defaultValue the default. @param out the buffer.
 * @param size its capacity. @param path the file; null gives 0, out untouched.
 * @return As VantorGetProfileString(). */
int32_t VANTOR_API VantorGetPrivateProfileString(const char* section, const char* key,
                                                 const char* defaultValue, char* out, uint32_t size,
                                                 const char* path) VANTOR_NOEXCEPT;
/** As VantorGetPrivateProfileInt() with the key keyBase followed by the number
 * ("%s%02d": "Name" and 10 give "Name10").
 * @param section the section. @param keyBase the key's base name; null is
 *        composed as "(null)". @param number the number.
 * @param defaultValue the default.
 * @param path the file.
 * @return The value, or defaultValue. */
int32_t VANTOR_API VantorGetPrivateProfileIntCf(const char* section, const char* keyBase, int32_t number,
                                                int32_t defaultValue, const char* path) VANTOR_NOEXCEPT;
/** As VantorGetPrivateProfileString() with the key keyBase followed by the
 * number ("%s%02d").
 * @param section the section. @param keyBase the key's base name; null is
 *        composed as "(null)" (one value is read, never a list).
 * @param number the number. @param defaultValue the default.
 * @param out the buffer. @param size its capacity. @param path the file.
 * @return As VantorGetProfileString(). */
int32_t VANTOR_API VantorGetPrivateProfileStringCf(const char* section, const char* keyBase, int32_t number,
                                                   const char* defaultValue, char* out, uint32_t size,
                                                   const char* path) VANTOR_NOEXCEPT;
/** Writes a value into the file at path, creating the file when missing; a
 * read-only file is made writable for good first.
 * @param section the section; null or empty gives 0 and leaves the file alone.
 * @param key the key; null or empty gives 0 and leaves the file alone.
 * @param value the value; null removes the key.
 * @param path the file; null or empty gives 0.
 * @return 1 written, 0 not. */
int32_t VANTOR_API VantorWritePrivateProfileString(const char* section, const char* key, const char* value,
                                                   const char* path) VANTOR_NOEXCEPT;
/** As VantorWritePrivateProfileString() with the number as "%d" text.
 * @param section the section. @param key the key. @param value the number.
 * @param path the file.
 * @return 1 written, 0 not. */
int32_t VANTOR_API VantorWritePrivateProfileInt(const char* section, const char* key, int32_t value,
                                                const char* path) VANTOR_NOEXCEPT;
/** Reads a block of bytes stored by VantorWritePrivateProfileStruct() or the
 * system's own block writer, in the system's form for them (two hex digits a
 * byte, then the low byte of their sum as two more; either case of the
 * digits is read), through the library's engine; no scrambled format.
 * @param section the section; null or empty gives 0.
 * @param key the key; null or empty gives 0.
 * @param data receives exactly dataSize bytes.
 * @param dataSize the block's size; a stored block of another size, a wrong
 *        checksum or a digit that is none fails, data untouched; at most 2046.
 * @param path the file; null, empty or a device ("COM1") gives 0.
 * @return Nonzero on success, 0 on failure. */
int32_t VANTOR_API VantorGetPrivateProfileStruct(const char* section, const char* key, void* data,
                                                 uint32_t dataSize, const char* path) VANTOR_NOEXCEPT;
/** Writes a block of bytes with its checksum, byte for byte as the system's
 * block writer (WritePrivateProfileStructA) writes it, through the library's
 * engine and lock like a string write, after making a read-only file
 * writable.
 * @param section the section; null or empty gives 0.
 * @param key the key; null or empty gives 0.
 * @param data the bytes; null removes the key. @param dataSize their count,
 *        at most 2046 (the text then fills the engine's 4095 characters;
 *        more gives 0 and ERROR_INVALID_DATA).
 * @param path the file; null, empty or a device ("COM1") gives 0.
 * @return Nonzero on success, 0 on failure with the last error as for
 *         VantorWritePrivateProfileString(). */
int32_t VANTOR_API VantorWritePrivateProfileStruct(const char* section, const char* key, const void* data,
                                                   uint32_t dataSize, const char* path) VANTOR_NOEXCEPT;

/** @} */

/* @functions-profile */

/** @addtogroup plugins
 * Set PlugInFindData::kind in the record, then call VantorFindPlugIn() (the
 * library's own directory) or VantorFindPlugInEx() until it gives
 * #VANTOR_ERROR, reading filePath or calling VantorLoadPlugIn() after each
 * #VANTOR_OK; end with VantorFindPlugInClose(). A loaded plug-in outlives its
 * search; VantorFreePlugIn() unloads it by handle, and the last
 * VantorShutdown() unloads all still held. Searches in distinct records may
 * overlap and run on several threads; loads and frees too.
 * @{ */

/** As VantorFindPlugInEx() in the library's own directory.
 * @param search the record; required.
 * @return As VantorFindPlugInEx(). */
VantorResult VANTOR_API VantorFindPlugIn(PlugInFindData* search) VANTOR_NOEXCEPT;
/** Finds the next plug-in file of a search. A record whose kind is not 0
 * begins a search of that kind (its extension's files, "DIR\\*.ext"); a kind
 * of 0 continues the record's search. Every call sets kind to 0. Which files
 * match, and in which order, is the system's matter.
 * @param search the record; required.
 * @param directory the directory to search, used as passed (a trailing
 *        backslash doubles in the paths); null: the library's directory.
 *        Read only when a search begins.
 * @return #VANTOR_OK with filePath and findData of the file found;
 *         #VANTOR_ERROR for a null record, an unknown kind (the search has not
 *         begun), no (further) file, or a path that does not fit in
 *         #VANTOR_PLUGIN_PATH_LENGTH characters. */
VantorResult VANTOR_API VantorFindPlugInEx(PlugInFindData* search, const char* directory) VANTOR_NOEXCEPT;
/** Closes the record's directory search and marks it closed; plug-ins loaded
 * from it stay loaded.
 * @param search the record.
 * @return 0 when the search handle was closed; -1 for a null record, a search
 *         that found nothing, never began or was closed already. */
int32_t VANTOR_API VantorFindPlugInClose(PlugInFindData* search) VANTOR_NOEXCEPT;
/** Loads the file a search found last (filePath) and resolves a list of its
 * exports.
 * @param search the record; required. Its handle receives the plug-in
 *        handle, 1 to 255, or 0 when the table of 255 is full (the module then
 *        stays loaded outside it, never unloaded by the library).
 * @param count entries of names and procs; 0 resolves nothing.
 * @param names export names; required when count is not 0.
 * @param procs receives the function of each name, null for a name the
 *        module does not export (no failure); required when count is not 0.
 * @return #VANTOR_OK once loaded; #VANTOR_ERROR for a null record, a missing
 *         list, an empty or unterminated filePath, or a file the system
 *         cannot load (handle 0, procs untouched). */
VantorResult VANTOR_API VantorLoadPlugIn(PlugInFindData* search, uint16_t count, const char* const* names,
                                         FARPROC* procs) VANTOR_NOEXCEPT;
/** Unloads a plug-in by its handle.
 * @param handle a handle of VantorLoadPlugIn().
 * @return #VANTOR_OK; #VANTOR_ERROR for 0, a number above 255 or a free slot. */
VantorResult VANTOR_API VantorFreePlugIn(uint32_t handle) VANTOR_NOEXCEPT;

/** @} */

/* @functions-plugin */

/* ------------------------------------------------------------------------
 * Address records, service addresses, service lookup and byte order
 * ------------------------------------------------------------------------ */

/** @addtogroup addresses
 * The functions keep no state and may run on any thread at once on distinct
 * records; the records belong to the caller.
 * @{ */

/** The family of the first slot of a Zebaddr or a Pyxaddr.
 * @param record the record; null gives 0.
 * @return The 16-bit value at byte offset 2. */
uint16_t VANTOR_API VantorGetAddrID(const void* record) VANTOR_NOEXCEPT;
/** Converts a Zebaddr to a Pyxaddr. Network families (2, 6, 16) copy the
 * protocol and the first 16 bytes of both slots; a local port
 * (#ZEB_FAMILY_LPT) becomes number, low port byte and protocol class in the
 * first slot and the name in the second.
 * @param source the record to convert; required.
 * @param destination receives the result; required.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null pointer (nothing written), any
 *         other family, or a local name longer than 13 characters (the
 *         destination then all zero). */
VantorResult VANTOR_API VantorZebaddrToPyxaddr(const Zebaddr* source, Pyxaddr* destination) VANTOR_NOEXCEPT;
/** Converts a Pyxaddr to a Zebaddr. Network families copy both slots (the
 * last 10 bytes of each Zebaddr slot 0); the four local families give two
 * identical #ZEB_FAMILY_LPT slots with the port from portLow and the name of
 * the second Pyxaddr slot.
 * @param source the record to convert; required.
 * @param destination receives the result; required.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null pointer (nothing written) or
 *         any other family (the destination then all zero). */
VantorResult VANTOR_API VantorPyxaddrToZebaddr(const Pyxaddr* source, Zebaddr* destination) VANTOR_NOEXCEPT;
/** Copies an address and sets the protocol and port (or IPX socket) of a
 * service: #ZEB_SERVICE_SNMP, #ZEB_SERVICE_SNMP_TRAP, #ZEB_SERVICE_SUITE or
 * #ZEB_SERVICE_ANY_PORT. The second slot, and a local port's name, are never
 * changed; a local port takes any service and gets port 0.
 * @param socketType #ZEB_SOCKET_DATAGRAM or another socket type.
 * @param service the service number.
 * @param source the address; required.
 * @param destination receives it; required. May be the source itself.
 * @return #VANTOR_OK; #VANTOR_ERROR for a null pointer (nothing written) or a
 *         refused family, socket type or service (the destination then holds
 *         the unchanged copy). */
VantorResult VANTOR_API VantorMakeAddrByService(uint16_t socketType, uint16_t service, const Zebaddr* source,
                                                Zebaddr* destination) VANTOR_NOEXCEPT;
/** @param value host byte order. @return The value in network byte order (htons). */
uint16_t VANTOR_API VantorChgWordH2N(uint16_t value) VANTOR_NOEXCEPT;
/** @param value network byte order. @return The value in host byte order (ntohs). */
uint16_t VANTOR_API VantorChgWordN2H(uint16_t value) VANTOR_NOEXCEPT;
/** @param value host byte order. @return The value in network byte order (htonl). */
uint32_t VANTOR_API VantorChgDWordH2N(uint32_t value) VANTOR_NOEXCEPT;
/** @param value network byte order. @return The value in host byte order (ntohl). */
uint32_t VANTOR_API VantorChgDWordN2H(uint32_t value) VANTOR_NOEXCEPT;
/** Looks a service up in the service database (getservbyname). The host must
 * have started Windows Sockets; the library never does.
 * @param serviceName the service, such as "snmp"; required.
 * @param protocolName the protocol, such as "udp"; null matches any.
 * @param info receives the entry; required. Names longer than their fields
 *        are cut to fit and always terminated.
 * @return #VANTOR_OK; #VANTOR_ERROR_PARAM for a null serviceName or info
 *         (nothing looked up); #VANTOR_ERROR_SYSTEM when the look-up finds
 *         nothing or Windows Sockets is not started (info untouched). */
VantorResult VANTOR_API VantorGetNetServiceInfo(const char* serviceName, const char* protocolName,
                                                NetServiceInfo* info) VANTOR_NOEXCEPT;

/** @} */

/* @functions-addressing */

#endif /* _WIN32 */

#if defined(__cplusplus)
}
#endif

#endif /* !RC_INVOKED */

#endif /* VANTOR_H */
