/*
 * Declares what the backend passes across the SKF library boundary: integer and handle aliases,
 * PIN and access-right values, the packed file record, the status codes and the function-pointer
 * types that SkfLibrary casts its bound entry points to. SkfMessages turns a status into text by
 * its distance from SAR_FAIL, so the failure codes must stay one contiguous run. YiXinKey uses
 * USER_TYPE to verify the PIN and the rights values when it creates the seal file.
 */
#pragma once

// The types, constants and function signatures of the SKF smart-key interface
// (GM/T 0016), as far as the seal backend uses them. Fixed-width types, so the
// layout is the one the vendor libraries use: ULONG and BOOL are 32 bits.

#include <cstdint>

namespace stampwell::skf {

using BYTE = std::uint8_t;
using CHAR = char;
using ULONG = std::uint32_t;
using BOOL = std::int32_t;
using LPSTR = char*;
using HANDLE = void*;
using DEVHANDLE = HANDLE;
using HAPPLICATION = HANDLE;

// PIN types.
inline constexpr ULONG ADMIN_TYPE = 0;
// The PIN type YiXinKey passes to verifyPin, both in login and again before the seal file is
// replaced.
inline constexpr ULONG USER_TYPE = 1;

// Access rights of files.
inline constexpr ULONG SECURE_NEVER_ACCOUNT = 0x00;
// Rights are plain ULONG masks passed through unchanged to createFile and reported back in
// FILEATTRIBUTE.
inline constexpr ULONG SECURE_ADM_ACCOUNT = 0x01;
// Given as the write right of the seal file, so writing it needs the user PIN to be verified in
// that application session.
inline constexpr ULONG SECURE_USER_ACCOUNT = 0x10;
// Given as the read right of the seal file.
inline constexpr ULONG SECURE_ANYONE_ACCOUNT = 0xFF;

#pragma pack(push, 1)
// Packed to one byte so the fields sit where the library writes them, with no padding between the
// name and the sizes.
struct FILEATTRIBUTE {
    // The name need not end in a zero inside these 32 bytes; YiXinKey reads it with strnlen
    // bounded by this size.
    CHAR FileName[32];
    // YiXinKey takes this as the seal file's size to read and to count against kMaxContainerBytes.
    ULONG FileSize;
    ULONG ReadRights;
    ULONG WriteRights;
};
#pragma pack(pop)
// 32 name bytes plus three 4-byte ULONGs gives 44; any padding or a wider ULONG breaks the build
// here.
static_assert(sizeof(FILEATTRIBUTE) == 44);

// Status codes, in the order of the standard.
inline constexpr ULONG SAR_OK = 0x00000000;
// First of the failure run; skfMessage indexes its text table by code minus this value.
inline constexpr ULONG SAR_FAIL = 0x0A000001;
inline constexpr ULONG SAR_UNKNOWNERR = 0x0A000002;
// SkfLibrary also returns this itself for any function the loaded library does not export, without
// calling anything.
inline constexpr ULONG SAR_NOTSUPPORTYETERR = 0x0A000003;
inline constexpr ULONG SAR_FILEERR = 0x0A000004;
inline constexpr ULONG SAR_INVALIDHANDLEERR = 0x0A000005;
inline constexpr ULONG SAR_INVALIDPARAMERR = 0x0A000006;
inline constexpr ULONG SAR_READFILEERR = 0x0A000007;
inline constexpr ULONG SAR_WRITEFILEERR = 0x0A000008;
inline constexpr ULONG SAR_NAMELENERR = 0x0A000009;
inline constexpr ULONG SAR_KEYUSAGEERR = 0x0A00000A;
inline constexpr ULONG SAR_MODULUSLENERR = 0x0A00000B;
inline constexpr ULONG SAR_NOTINITIALIZEERR = 0x0A00000C;
inline constexpr ULONG SAR_OBJERR = 0x0A00000D;
inline constexpr ULONG SAR_MEMORYERR = 0x0A00000E;
inline constexpr ULONG SAR_TIMEOUTERR = 0x0A00000F;
inline constexpr ULONG SAR_INDATALENERR = 0x0A000010;
inline constexpr ULONG SAR_INDATAERR = 0x0A000011;
inline constexpr ULONG SAR_GENRANDERR = 0x0A000012;
inline constexpr ULONG SAR_HASHOBJERR = 0x0A000013;
inline constexpr ULONG SAR_HASHERR = 0x0A000014;
inline constexpr ULONG SAR_GENRSAKEYERR = 0x0A000015;
inline constexpr ULONG SAR_RSAMODULUSLENERR = 0x0A000016;
inline constexpr ULONG SAR_CSPIMPRTPUBKEYERR = 0x0A000017;
inline constexpr ULONG SAR_RSAENCERR = 0x0A000018;
inline constexpr ULONG SAR_RSADECERR = 0x0A000019;
inline constexpr ULONG SAR_HASHNOTEQUALERR = 0x0A00001A;
inline constexpr ULONG SAR_KEYNOTFOUNTERR = 0x0A00001B;
inline constexpr ULONG SAR_CERTNOTFOUNTERR = 0x0A00001C;
inline constexpr ULONG SAR_NOTEXPORTERR = 0x0A00001D;
inline constexpr ULONG SAR_DECRYPTPADERR = 0x0A00001E;
inline constexpr ULONG SAR_MACLENERR = 0x0A00001F;
// Part of the contiguous run; a code added between these values would shift every later text in
// skfMessage.
inline constexpr ULONG SAR_BUFFER_TOO_SMALL = 0x0A000020;
inline constexpr ULONG SAR_KEYINFOTYPEERR = 0x0A000021;
inline constexpr ULONG SAR_NOT_EVENTERR = 0x0A000022;
inline constexpr ULONG SAR_DEVICE_REMOVED = 0x0A000023;
inline constexpr ULONG SAR_PIN_INCORRECT = 0x0A000024;
inline constexpr ULONG SAR_PIN_LOCKED = 0x0A000025;
inline constexpr ULONG SAR_PIN_INVALID = 0x0A000026;
inline constexpr ULONG SAR_PIN_LEN_RANGE = 0x0A000027;
inline constexpr ULONG SAR_USER_ALREADY_LOGGED_IN = 0x0A000028;
inline constexpr ULONG SAR_USER_PIN_NOT_INITIALIZED = 0x0A000029;
inline constexpr ULONG SAR_USER_TYPE_INVALID = 0x0A00002A;
inline constexpr ULONG SAR_APPLICATION_NAME_INVALID = 0x0A00002B;
inline constexpr ULONG SAR_APPLICATION_EXISTS = 0x0A00002C;
inline constexpr ULONG SAR_USER_NOT_LOGGED_IN = 0x0A00002D;
inline constexpr ULONG SAR_APPLICATION_NOT_EXISTS = 0x0A00002E;
inline constexpr ULONG SAR_FILE_ALREADY_EXIST = 0x0A00002F;
inline constexpr ULONG SAR_NO_ROOM = 0x0A000030;
inline constexpr ULONG SAR_FILE_NOT_EXIST = 0x0A000031;
// Last code with its own text: 0x32 minus 1 from SAR_FAIL, matching the 0x32 entries of the
// message table; anything above falls to the unknown-error text.
inline constexpr ULONG SAR_REACH_MAX_CONTAINER_COUNT = 0x0A000032;

// The functions the backend binds, with the standard's signatures. On Windows
// they are __stdcall; on x86-64 there is one calling convention.
using SKF_CancelWaitForDevEvent_t = ULONG (*)();
using SKF_EnumDev_t = ULONG (*)(BOOL bPresent, LPSTR szNameList, ULONG* pulSize);
using SKF_ConnectDev_t = ULONG (*)(LPSTR szName, DEVHANDLE* phDev);
using SKF_DisConnectDev_t = ULONG (*)(DEVHANDLE hDev);
using SKF_VerifyPIN_t = ULONG (*)(HAPPLICATION hApplication, ULONG ulPINType, LPSTR szPIN,
                                  ULONG* pulRetryCount);
using SKF_EnumApplication_t = ULONG (*)(DEVHANDLE hDev, LPSTR szAppName, ULONG* pulSize);
using SKF_OpenApplication_t = ULONG (*)(DEVHANDLE hDev, LPSTR szAppName,
                                        HAPPLICATION* phApplication);
using SKF_CloseApplication_t = ULONG (*)(HAPPLICATION hApplication);
using SKF_CreateFile_t = ULONG (*)(HAPPLICATION hApplication, LPSTR szFileName, ULONG ulFileSize,
                                   ULONG ulReadRights, ULONG ulWriteRights);
using SKF_DeleteFile_t = ULONG (*)(HAPPLICATION hApplication, LPSTR szFileName);
using SKF_EnumFiles_t = ULONG (*)(HAPPLICATION hApplication, LPSTR szFileList, ULONG* pulSize);
using SKF_GetFileInfo_t = ULONG (*)(HAPPLICATION hApplication, LPSTR szFileName,
                                    FILEATTRIBUTE* pFileInfo);
using SKF_ReadFile_t = ULONG (*)(HAPPLICATION hApplication, LPSTR szFileName, ULONG ulOffset,
                                 ULONG ulSize, BYTE* pbOutData, ULONG* pulOutLen);
using SKF_WriteFile_t = ULONG (*)(HAPPLICATION hApplication, LPSTR szFileName, ULONG ulOffset,
                                  BYTE* pbData, ULONG ulSize);

}  // namespace stampwell::skf
