#pragma once

#include <string_view>

namespace stampwell {

// Status of every control operation. Vendor codes pass through unchanged and
// are not listed here.
namespace ResultCode {
inline constexpr int Success = 1;
inline constexpr int Failure = 0;
inline constexpr int LibraryLoadFailed = 1001;
inline constexpr int FunctionListMissing = 1002;
inline constexpr int FunctionListFailed = 1003;
inline constexpr int InitializeFailed = 1004;
inline constexpr int SlotCountFailed = 1010;
inline constexpr int NoToken = 1011;
inline constexpr int SlotListNoMemory = 1012;
inline constexpr int SlotListFailed = 1013;
inline constexpr int NoTokenOnSecondListing = 1014;
inline constexpr int OpenSessionFailed = 1015;
inline constexpr int TokenInfoUnavailable = 1020;
inline constexpr int LoginRefused = 1021;
inline constexpr int LoginBeforeConnect = 1022;
inline constexpr int NoLoginPassword = 1023;
inline constexpr int CreateObjectFailed = 1030;
inline constexpr int SetAttributesFailed = 1031;
inline constexpr int NothingToWrite = 1032;
inline constexpr int ContainerTooShort = 1040;
inline constexpr int ContainerCountInvalid = 1041;
inline constexpr int RecordUndecodable = 1042;
inline constexpr int ContainerEmpty = 1043;
inline constexpr int CertificateComponentMissing = 1054;
inline constexpr int KeyFull = 1060;
inline constexpr int NoSealRecord = 1061;
inline constexpr int ExportNoFileName = 1070;
inline constexpr int ExportNumberOutOfRange = 1071;
inline constexpr int ExportTempCreateFailed = 1072;
inline constexpr int ExportTempCloseFailed = 1073;
inline constexpr int ExportDeliveryFailed = 1074;
inline constexpr int ImageInfoArgumentMissing = 1080;
inline constexpr int ImageInfoNumberOutOfRange = 1081;
inline constexpr int SerialOrModelUnavailable = 1090;
inline constexpr int NotEnoughFreeSpace = 1100;
inline constexpr int FreeSizeFailed = 1110;
inline constexpr int FreeSizeFailedKind3 = 1111;
inline constexpr int DeleteIndexOutOfRange = 1120;
inline constexpr int RenewalIndexOutOfRange = 1130;
inline constexpr int NumberOutOfRange = 1131;
inline constexpr int FieldIndexOutOfRange = 1132;
inline constexpr int SkfApplicationFailed = 1140;
inline constexpr int SkfReadFailed = 1141;
inline constexpr int SkfDeleteFailed = 1142;
inline constexpr int SkfDisconnectFailed = 1143;
inline constexpr int SkfNoApplication = 1144;
inline constexpr int SkfListApplicationsFailed = 1145;
inline constexpr int SkfNoEccaApplication = 1151;
inline constexpr int NoCertificateChosen = 1152;
// Our own, beyond the original table.
inline constexpr int KeyBusy = 1200;           // another writer held the key too long
inline constexpr int KeyDamaged = 1201;        // the last read was not clean: writes are refused
inline constexpr int DatesNotStorable = 1202;  // re-dating would store dates that read back wrong
inline constexpr int FindObjectsInitFailed = 10001;
inline constexpr int FindObjectsFinalFailed = 10002;
}  // namespace ResultCode

// The meaning of a code in words; empty for a code that is not ours (a vendor
// status passed through).
std::string_view describeResult(int code);

}  // namespace stampwell
