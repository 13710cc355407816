#pragma once

#include <optional>
#include <string>

#include "stampwell/core/StampwellCtrl.h"

namespace stampwell::cli {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
};

// "YYYY-MM-DD"; empty when the text is not such a date.
std::optional<Date> parseDate(const std::string& text);

// Each command drives the control and answers the process exit code; failures
// are reported on standard error with the result code and its meaning.
struct AddRequest {
    std::string image;
    std::string kind;
    Date start;
    Date end;
    std::optional<std::pair<int, int>> size;
    bool fullColour = false;
    bool noKMeans = false;
};

// Checks made before the key is touched; each prints its problem on standard
// error and answers the exit code (2, a usage error), or 0. A year the seal's
// record form cannot read back and an end before the start are refused; a
// kind text the key stores cut is only warned about.
int checkAddRequest(const AddRequest& request);
// The seal's form is not known before the key is read: the years every form
// reads back are allowed.
int checkRenewDates(Date start, Date end);

int runInfo(CStampwellCtrl& ctrl);
int runList(CStampwellCtrl& ctrl, bool json);
int runAdd(CStampwellCtrl& ctrl, const AddRequest& request);
int runExport(CStampwellCtrl& ctrl, int number, const std::string& destination);
int runDelete(CStampwellCtrl& ctrl, int number);
int runClear(CStampwellCtrl& ctrl);
int runRenew(CStampwellCtrl& ctrl, int number, Date start, Date end);

// Prints "stampwell: <what> failed: <code> (<meaning>)" through the control's
// diagnostics and answers 1.
int reportFailure(CStampwellCtrl& ctrl, const std::string& what, int code);

}  // namespace stampwell::cli
