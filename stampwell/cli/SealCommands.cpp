/*
 * Implements the seal subcommands over CStampwellCtrl. Checks made before the key is touched
 * validate dates and the kind text. Each run function then sets the control's properties, calls
 * one control operation and maps its result code to an exit status. Reading commands call
 * readDateOfUSB first and finish with readOutcome, so damaged seal data still prints what was read
 * and then ends with exit 3. Failures go through reportFailure, which prints through the control's
 * diagnostics and returns 1; usage errors return 2.
 */
#include "stampwell/cli/SealCommands.h"

#include <cstdio>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <tuple>
#include <utility>

#include "platform/text/DisplayWidth.h"
#include "stampwell/cli/RepairCommand.h"
#include "stampwell/common/ResultCode.h"
#include "stampwell/sealdata/KindNameText.h"
#include "stampwell/sealdata/SealRecord.h"

namespace stampwell::cli {
namespace {

std::string dateText(int year, int month, int day) {
    return platform::formatText("%04d-%02d-%02d", year, month, day);
}

const char* formOf(const imageStruct& seal) {
    // A record counts as compressed when its byte at offset 119 equals kCompressedRecordMarker; a
    // record of 119 bytes or fewer is always shown as a bitmap.
    return seal.recordData.size() > 119 && seal.recordData[119] == kCompressedRecordMarker
               ? "compressed"
               : "bitmap";
}

// 0 on success, else the failure reported.
int requireSuccess(CStampwellCtrl& ctrl, const std::string& what, int result) {
    return result == ResultCode::Success ? 0 : reportFailure(ctrl, what, result);
}

// Reads the key; answers 0 or the exit code of a failure.
int readKey(CStampwellCtrl& ctrl) {
    return requireSuccess(ctrl, "reading the key", ctrl.readDateOfUSB());
}

}  // namespace

std::optional<Date> parseDate(const std::string& text) {
    Date date;
    char dash1 = 0, dash2 = 0;
    int consumed = 0;
    // %n stores how many characters were parsed without adding to the count of 5, so any trailing
    // text fails the length check. The width limits still accept a one-digit month or day, and
    // month and day ranges are not checked here.
    if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d%n", &date.year, &dash1, &date.month, &dash2,
                    &date.day, &consumed) != 5 ||
        dash1 != '-' || dash2 != '-' || consumed != static_cast<int>(text.size())) {
        return std::nullopt;
    }
    return date;
}

namespace {

int usageError(const std::string& text) {
    std::fprintf(stderr, "stampwell: %s\n", text.c_str());
    return 2;
}

bool isBefore(Date a, Date b) {
    // std::tie compares year first, then month, then day.
    return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// A year that would read back as another one; nothing when every year does.
std::optional<std::string> unstorableYear(const char* what, Date date, RecordForm form,
                                          const char* seals) {
    // yearReadsBack decides per record form whether the year survives storage. The refusal quotes
    // the range from kFirstStorableYear to lastStorableYear(form).
    if (yearReadsBack(date.year, form)) return std::nullopt;
    return platform::formatText("%s %s cannot be stored: %s keep years %d to %d", what,
                                dateText(date.year, date.month, date.day).c_str(), seals,
                                kFirstStorableYear, lastStorableYear(form));
}

int checkValidity(Date start, Date end, RecordForm form, const char* seals) {
    // The start date is checked before the end date, and only the first unstorable one is
    // reported.
    for (const auto& [what, date] : {std::pair{"--start", start}, std::pair{"--end", end}}) {
        if (const auto problem = unstorableYear(what, date, form, seals))
            return usageError(*problem);
    }
    // Equal start and end dates pass; only an end strictly earlier than the start is refused.
    if (isBefore(end, start)) {
        return usageError(platform::formatText(
            "--end %s is before --start %s", dateText(end.year, end.month, end.day).c_str(),
            dateText(start.year, start.month, start.day).c_str()));
    }
    return 0;
}

}  // namespace

int checkAddRequest(const AddRequest& request) {
    // Full-colour seals are stored in the compressed form and two-colour seals as bitmaps, and
    // each form has its own last storable year.
    const RecordForm form = request.fullColour ? RecordForm::Compressed : RecordForm::Bitmap;
    const char* seals = request.fullColour ? "full-colour seals" : "two-colour seals";
    if (const int refused = checkValidity(request.start, request.end, form, seals)) return refused;
    // The seal is stamped with today as its issue date.
    const auto now = platform::OleDate::now();
    if (const auto problem =
            unstorableYear("today's date", Date{now.year(), now.month(), now.day()}, form, seals))
        return usageError(*problem);

    // Encoding with an unlimited byte budget gives the full length in the key's code page. When
    // that length exceeds kMaxKindNameBytes, the text is encoded again with the limit and decoded
    // back, so the warning shows exactly what will be stored. If the first encoding fails, no
    // warning is given.
    const auto whole = encodeKindName(request.kind, std::numeric_limits<std::size_t>::max());
    if (whole && whole->size() > kMaxKindNameBytes) {
        const auto cut = encodeKindName(request.kind, kMaxKindNameBytes);
        const std::string kept =
            cut ? decodeKindName(
                      std::span(reinterpret_cast<const std::uint8_t*>(cut->data()), cut->size()))
                : std::string();
        std::fprintf(stderr,
                     "stampwell: warning: the kind text is %zu bytes in the key's code page; "
                     "only its first %zu are stored: \"%s\"\n",
                     whole->size(), kMaxKindNameBytes, kept.c_str());
    }
    return 0;
}

int checkRenewDates(Date start, Date end) {
    return checkValidity(start, end, RecordForm::Bitmap, "seals of either form");
}

int reportFailure(CStampwellCtrl& ctrl, const std::string& what, int code) {
    // An empty meaning marks a code describeResult does not know, and it is shown as "vendor
    // status".
    const std::string_view meaning = describeResult(code);
    ctrl.keyManager().diagnostics().printError(
        platform::formatText("stampwell: %s failed: %d (%s)\n", what.c_str(), code,
                             meaning.empty() ? "vendor status" : std::string(meaning).c_str()));
    return 1;
}

namespace {
// When a query returned nothing, the text shows the control's last error and its meaning instead
// of a value.
std::string textOrReason(const std::optional<std::string>& text, int lastResult) {
    if (text) return *text;
    return platform::formatText("(not available: %d, %s)", lastResult,
                                std::string(describeResult(lastResult)).c_str());
}
}  // namespace

int runInfo(CStampwellCtrl& ctrl) {
    // Model detection re-initialises the token library, which ends the session:
    // everything that needs the session comes first.
    if (const int failed = readKey(ctrl)) return failed;
    // The damage warning goes to standard error before the info lines are printed. Its status is
    // kept and returned at the end.
    const int exitStatus = readOutcome(ctrl);
    const int seals = ctrl.imageCount();
    const int freeBytes = ctrl.getFreeDataSize();
    const int blocks = ctrl.getDataBlockNumber();
    const auto serial = ctrl.serialNumber();
    // GetLastError is read straight after each query, so the reason shown belongs to that query.
    const std::string serialText = textOrReason(serial, ctrl.GetLastError());
    const auto model = ctrl.model();
    const std::string modelText = textOrReason(model, ctrl.GetLastError());
    std::cout << "KeyKind:       " << ctrl.keyManager().keyKind() << "\n"
              << "Model:         " << modelText << "\n"
              << "Serial number: " << serialText << "\n"
              << "Free bytes:    " << freeBytes << "\n"
              << "Data blocks:   " << blocks << "\n"
              << "Seals:         " << seals << "\n";
    return exitStatus;
}

int runList(CStampwellCtrl& ctrl, bool json) {
    if (const int failed = readKey(ctrl)) return failed;
    nlohmann::json rows = nlohmann::json::array();
    const auto& seals = ctrl.keyManager().images();
    for (std::size_t i = 0; i < seals.size(); ++i) {
        const auto& seal = seals[i];
        const auto& d = seal.dates;
        if (json) {
            // JSON rows number seals from 1 and give each date as a [year, month, day] array; the
            // text form shows dates as YYYY-MM-DD.
            rows.push_back({{"number", i + 1},
                            {"kind", seal.kindName.value_or("")},
                            {"start", {d.startYear, d.startMonth, d.startDay}},
                            {"end", {d.endYear, d.endMonth, d.endDay}},
                            {"ic", {d.icYear, d.icMonth, d.icDay}},
                            {"form", formOf(seal)},
                            {"recordSize", seal.recordSize()}});
        } else {
            // Kind names are mostly Chinese: pad by columns on screen, not bytes.
            std::printf("%2zu  %s  start %s  end %s  ic %s  %-10s  %d bytes\n", i + 1,
                        platform::text::padToWidth(seal.kindName.value_or(""), 20).c_str(),
                        dateText(d.startYear, d.startMonth, d.startDay).c_str(),
                        dateText(d.endYear, d.endMonth, d.endDay).c_str(),
                        dateText(d.icYear, d.icMonth, d.icDay).c_str(), formOf(seal),
                        seal.recordSize());
        }
    }
    // With no seals, JSON mode prints an empty array, and only text mode prints the "No seals"
    // line.
    if (json) std::cout << rows.dump(2) << "\n";
    if (!json && seals.empty()) std::printf("No seals on the key.\n");
    // A damaged key still lists every seal that decoded, then ends with kDamagedKeyExit.
    return readOutcome(ctrl);
}

int runAdd(CStampwellCtrl& ctrl, const AddRequest& request) {
    // The control is configured one property at a time before setData. Size, colour type and
    // k-means are set only when requested; otherwise they stay as the control holds them.
    ctrl.setFileName(request.image.c_str());
    ctrl.setImgKind(request.kind.c_str());
    ctrl.setDate(request.start.year, request.start.month, request.start.day, request.end.year,
                 request.end.month, request.end.day);
    if (request.size) ctrl.setImgSize(request.size->first, request.size->second);
    if (request.fullColour) ctrl.setImgColorType(kCompressedRecordMarker);
    if (request.noKMeans) ctrl.setUseKMean(0);
    if (const int failed = requireSuccess(ctrl, "adding the seal", ctrl.setData())) return failed;
    // The seal count after the add is printed as the new seal's number.
    std::printf("Seal %d added.\n", ctrl.imageCount());
    return 0;
}

int runExport(CStampwellCtrl& ctrl, int number, const std::string& destination) {
    if (const int failed = requireSuccess(ctrl, "exporting the seal",
                                          ctrl.exportImg(number, destination.c_str()))) {
        return failed;
    }
    std::printf("Seal %d exported to %s\n", number, destination.c_str());
    return 0;
}

int runDelete(CStampwellCtrl& ctrl, int number) {
    if (const int failed = requireSuccess(ctrl, "deleting the seal", ctrl.deleteAtIndex(number))) {
        return failed;
    }
    std::printf("Seal %d deleted.\n", number);
    return 0;
}

int runClear(CStampwellCtrl& ctrl) {
    if (const int failed = requireSuccess(ctrl, "clearing the key", ctrl.deleteAllInUSB())) {
        return failed;
    }
    std::printf("All seals deleted.\n");
    return 0;
}

int runRenew(CStampwellCtrl& ctrl, int number, Date start, Date end) {
    // renewalDate takes only the seal number, so the new dates must be set on the control before
    // it is called.
    ctrl.setDate(start.year, start.month, start.day, end.year, end.month, end.day);
    if (const int failed = requireSuccess(ctrl, "renewing the seal", ctrl.renewalDate(number))) {
        return failed;
    }
    std::printf("Seal %d renewed.\n", number);
    return 0;
}

}  // namespace stampwell::cli
