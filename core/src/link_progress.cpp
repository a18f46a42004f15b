/*
 * Turns codes from a device link into user-facing text: step codes map onto a run of UI texts with
 * a number filled in, and result codes map onto fixed error texts.
 */
#include "core/link_progress.h"

#include "core/ui_text.h"

namespace pictrail {

std::optional<QString> LinkStepText(int stepCode, int number)
{
    if (stepCode == kStepNumberText)
        return QString::number(number);
    if (stepCode < kStepFirmware || stepCode > kStepConfigure)
        return std::nullopt;
    // Step codes map onto consecutive text ids starting at kTextStepFirmware, so both ranges must
    // keep the same order; only the first "%d" gets the number.
    QString text = UiText(kTextStepFirmware + (stepCode - kStepFirmware));
    const qsizetype at = text.indexOf(QLatin1String("%d"));
    if (at >= 0)
        text.replace(at, 2, QString::number(number));
    return text;
}

QString LinkResultMessage(int result)
{
    switch (result) {
    case kLinkConnectFailed:
        return UiText(kTextConnectFailed);
    case kLinkWriteFailed:
        return UiText(kTextWriteDeviceFailed);
    case kLinkReadFailed:
        return UiText(kTextReadDeviceFailed);
    case kLinkProjectWriteFailed:
        return UiText(kTextWriteProjectFailed);
    case kLinkTempFileFailed:
        return UiText(kTextTempFileFailed);
    case kLinkNoData:
        return UiText(kTextNoDeviceData);
    default:
        // Any other result code gives an empty string.
        return {};
    }
}

} // namespace pictrail
