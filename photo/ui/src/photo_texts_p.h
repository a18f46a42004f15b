/*
 * Gives each text a photo window shows a fixed integer id, the key paired with its English string
 * in the photo texts table. Changing a value changes which string a window gets. The ids from
 * 92000 up are marked as this program's own and numbered one after another, so a new text takes
 * the next free value.
 */
#pragma once

namespace pictrail {

// The string-table ids the photo windows show.
enum PhotoUiTextId : int {
    kPhotoTextDate = 13,
    kPhotoTextLatitude = 64,
    kPhotoTextLongitude = 65,
    kPhotoTextName = 102,
    kPhotoTextGeoTagged = 103,
    kPhotoTextPlaceMark = 104,
    kPhotoTextDateTime = 105,
    kPhotoTextMake = 106,
    kPhotoTextModel = 107,
    kPhotoTextFlashUsed = 108,
    kPhotoTextFocalLength = 109,
    kPhotoTextExposureTime = 110,
    kPhotoTextAperture = 111,
    kPhotoTextIsoEquivalent = 112,
    kPhotoTextExposureBias = 113,
    kPhotoTextShiftCaption = 117,
    kPhotoTextNextPhoto = 128,
    kPhotoTextPreviousPhoto = 129,
    kPhotoTextRotateLeft = 130,
    kPhotoTextRotateRight = 131,
    kPhotoTextRemovePhoto = 132,
    kPhotoTextSeconds = 158,
    kPhotoTextDays = 169,
    kPhotoTextHours = 170,
    kPhotoTextYes = 259,
    kPhotoTextNo = 260,
    kPhotoTextMinutes = 61188,
    kPhotoTextOk = 61195,
    kPhotoTextCancel = 61196,
    // This program's own.
    kPhotoTextPlus = 92000,
    kPhotoTextMinus = 92001,
    kPhotoTextShiftLater = 92002,
    kPhotoTextShiftEarlier = 92003,
    kPhotoTextCommentPlaceholder = 92004,
    kPhotoTextPhotoUnavailable = 92005,
    kPhotoTextRotateFailed = 92006,
    kPhotoTextStripTip = 92007,
    kPhotoTextShiftPrompt = 92008,
    kPhotoTextFileMissing = 92009,
    kPhotoTextFileMissingTip = 92010,
    kPhotoTextRotateLossy = 92011,
};

} // namespace pictrail
