/*
 * Declares the ids under which the Options dialog's texts are registered in options_texts.cpp and
 * looked up through UiText in the dialog. The values fall into separate blocks, so the enum is
 * only used for lookups and never iterated.
 */
#pragma once

#include "core/ui_text.h"

namespace pictrail {

// The texts of the Options dialog: the ids its resources were given, and one of our own.
enum OptionsTextId : int {
    kTextUnitGroup = 143,
    kTextLatLong = 145,
    kTextDegreesMinutesSeconds = 146,
    kTextDegrees = 147,
    kTextPhotoGroup = 148,
    kTextConfirmRemoveAccount = 185,
    kTextGoogleGroup = 187,
    kTextChinaMap = 188,
    kTextFlickrGroup = 189,
    kTextDeleteAccount = 190,
    kTextNewAccount = 191,
    kTextAccountName = 202,
    kTextDistanceUnit = 61185,
    kTextPhotoTimeZone = 61186,
    kTextMaxDiffTime = 61187,
    kTextMinutes = 61188,
    kTextKmzPhotoSize = 61190,
    kTextPixels = 61191,
    kTextLanguageGroup = 61192,
    kTextPreferredLanguage = 61193,
    kTextOptionsCaption = 61194,
    kTextOk = 61195,
    kTextCancel = 61196,
    // Ids from 95000 on go up by one; a new text takes the next free number and needs its own
    // entry in kOptionsTexts.
    kTextAccountsComeFromUpload = 95000,
    kTextLanguageAtNextStart = 95001,
    kTextDisplayTimeZone = 95002,
    kTextLoggerGroup = 95003,
    kTextLoggerPort = 95004,
    kTextLoggerAutoScan = 95005,
    kTextMatchMethod = 95006,
    kTextMatchEarlierPoint = 95007,
    kTextMatchNearestPoint = 95008,
    kTextMatchInterpolate = 95009,
    kTextInterpolationMaxGap = 95010,
    kTextInterpolationBeyondEnd = 95011,
    kTextSeconds = 95012,
    kTextFinePositions = 95013,
    kTextSidecarNaming = 95014,
    kTextSidecarsForJpegs = 95015,
};

} // namespace pictrail
