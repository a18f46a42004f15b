#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace pictrail {

// Progress of a logger operation: (position 0..100, step code, number) → false to stop.
using LinkProgressFn = std::function<bool(int position, int stepCode, int number)>;

// Step codes of the logger operations.
enum LinkStep : int {
    kStepFirmware = 101,
    kStepEntry = 102,
    kStepSector = 103,
    kStepLine = 104,
    kStepScan = 105,
    kStepReadLog = 106,
    kStepReadStatus = 107,
    kStepClearLog = 108,
    kStepConfigure = 109,
    kStepNumberText = 110,
};

// The line the progress window shows for a step; none for an unknown step code.
std::optional<QString> LinkStepText(int stepCode, int number);

// Result codes of the logger operations.
enum LinkResult : int {
    kLinkOk = 0,
    kLinkConnectFailed = 1,
    kLinkWriteFailed = 2,
    kLinkReadFailed = 3,
    kLinkProjectWriteFailed = 10,
    kLinkTempFileFailed = 11,
    kLinkCancelled = 12,
    kLinkNoData = 13,
};

// The message of a result; empty for success and for a cancel, which shows nothing.
QString LinkResultMessage(int result);

} // namespace pictrail
