/*
 * Holds the English strings of the photo windows as a table of id and text pairs and hands the
 * whole table to RegisterUiTexts in one call. The windows then fetch a text by id through UiText,
 * or through UiTextWith for entries with a placeholder, such as the rotation messages, which get
 * the photo's name in place of %s.
 */
#include "photo_texts_p.h"
#include "photo_ui/photo_windows.h"

#include "core/ui_text.h"

namespace pictrail {

namespace {

// Each id must match the value its window asks for. Placeholders come in two styles, %s and
// numbered %1 to %3, and a string must keep the style its caller fills in. For example, the
// rotate-lossy text is filled through UiTextWith with the photo's name.
constexpr UiTextEntry_S kPhotoTexts[] = {
    {kPhotoTextDate, "Date"},
    {kPhotoTextLatitude, "Latitude"},
    {kPhotoTextLongitude, "Longitude"},
    {kPhotoTextName, "Photo Name"},
    {kPhotoTextGeoTagged, "Geo Tagged"},
    {kPhotoTextPlaceMark, "Place Mark"},
    {kPhotoTextDateTime, "Date/Time"},
    {kPhotoTextMake, "Make"},
    {kPhotoTextModel, "Model"},
    {kPhotoTextFlashUsed, "Flash Used"},
    {kPhotoTextFocalLength, "Focal Length"},
    {kPhotoTextExposureTime, "Exposure Time"},
    {kPhotoTextAperture, "Aperture"},
    {kPhotoTextIsoEquivalent, "ISO Equivalent"},
    {kPhotoTextExposureBias, "Exposure Bias"},
    {kPhotoTextShiftCaption, "Shifting photo time..."},
    {kPhotoTextNextPhoto, "Next photo"},
    {kPhotoTextPreviousPhoto, "Previous photo"},
    {kPhotoTextRotateLeft, "Rotate left"},
    {kPhotoTextRotateRight, "Rotate Right"},
    {kPhotoTextRemovePhoto, "Remove photo"},
    {kPhotoTextSeconds, "seconds"},
    {kPhotoTextDays, "days"},
    {kPhotoTextHours, "hours"},
    {kPhotoTextYes, "Yes"},
    {kPhotoTextNo, "No"},
    {kPhotoTextMinutes, "minutes"},
    {kPhotoTextOk, "OK"},
    {kPhotoTextCancel, "Cancel"},
    {kPhotoTextPlus, "+"},
    {kPhotoTextMinus, "-"},
    {kPhotoTextShiftLater, "Move the photo times later"},
    {kPhotoTextShiftEarlier, "Move the photo times earlier"},
    {kPhotoTextCommentPlaceholder, "Comment on this photo"},
    {kPhotoTextPhotoUnavailable, "The photo file cannot be read."},
    {kPhotoTextRotateFailed, "Can not rotate %s"},
    {kPhotoTextStripTip, "Click a photo to show it; turn the mouse wheel to move through the photos."},
    {kPhotoTextShiftPrompt, "Shift the time of every photo by:"},
    {kPhotoTextFileMissing, "File missing"},
    {kPhotoTextFileMissingTip,
     "%s\nThe file cannot be read now. The photo keeps its place mark and comment, and comes back when its "
     "file is there again."},
    {kPhotoTextRotateLossy, "%s cannot be turned without loss: its width or height is not a whole number of the "
                            "JPEG's blocks of 8 or 16 pixels.\nTurn it anyway, compressing it again at high quality?"},
    {kPhotoTextShiftWhich, "Photos"},
    {kPhotoTextEveryPhoto, "Every photo (the times in the files change)"},
    {kPhotoTextCameraPhotos, "%1 \u2014 %2 photos"},
    {kPhotoTextCameraPhotosClock, "%1 \u2014 %2 photos, clock %3"},
    {kPhotoTextShiftCameraPrompt, "Shift this camera's clock by (its photo files stay as they are):"},
    {kPhotoTextCameraDaylightSaving, "This camera puts its clock forward in summer (daylight saving time)"},
    {kPhotoTextUnnamedCamera, "Photos without a camera name"},
    {kPhotoTextClockCaption, "Set Camera Clock from Photo"},
    {kPhotoTextClockPrompt,
     "This photo shows a clock, such as a GPS or phone screen. Type the time the clock shows: the camera's clock "
     "is set from it. A second such photo, taken hours or days later, gives the clock's drift as well."},
    {kPhotoTextClockReading, "Time on the clock"},
    {kPhotoTextCameraSaid, "The camera said: %1"},
    {kPhotoTextWriteGpsCaption, "Write GPS Info into Photos"},
    {kPhotoTextWriteGpsPrompt, "These %1 photos get a new position in their files, in %2. Nothing is written until "
                               "you choose Write."},
    {kPhotoTextIntoSidecars, "%1 of them get theirs in XMP sidecars beside them, their own files untouched."},
    {kPhotoTextWholeSeconds, "whole arc seconds and metres"},
    {kPhotoTextHundredths, "hundredths of a second and decimetres, with a complete GPS record"},
    {kPhotoTextInFileNow, "In the file now"},
    {kPhotoTextToWrite, "To write"},
    {kPhotoTextChangedSinceAdded, "Left alone: the file changed since it was added"},
    {kPhotoTextWrite, "Write"},
};

} // namespace

// Registers every entry of the table above at once, because the array is passed whole.
void RegisterPhotoUiTexts()
{
    RegisterUiTexts(kPhotoTexts);
}

} // namespace pictrail
