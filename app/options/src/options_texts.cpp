/*
 * Gives the Options dialog its English texts. A table pairs each text id with its English wording,
 * and RegisterOptionsUiTexts hands it to RegisterUiTexts, then registers the map view's texts,
 * whose service names and tile-address label the dialog also shows. The dialog reads all of these
 * through UiText in retranslate, so registration must come before the first dialog is built.
 */
#include "options_ui/options_dialog.h"

#include "options_texts_p.h"

#include "mapview_ui/map_texts.h"

namespace pictrail {

namespace {

// Entries need not follow the ids' order. kTextMetric and kTextImperial are not among the ids of
// options_texts_p.h but get their English here too. The %s in the account question is filled with
// the account name by UiTextWith in onDeleteAccount.
constexpr UiTextEntry_S kOptionsTexts[] = {
    {kTextOptionsCaption, "Options"},
    {kTextOk, "OK"},
    {kTextCancel, "Cancel"},
    {kTextUnitGroup, "Units and Coordinates"},
    {kTextDistanceUnit, "Distance unit:"},
    {kTextMetric, "Metric"},
    {kTextImperial, "Imperial"},
    {kTextLatLong, "Lat/Long:"},
    {kTextDegreesMinutesSeconds, "Degrees, Minutes, Seconds"},
    {kTextDegrees, "Degrees"},
    {kTextPhotoGroup, "Photo"},
    {kTextPhotoTimeZone, "Photo Time Zone:"},
    {kTextMaxDiffTime, "Max photo/track diff time:"},
    {kTextMinutes, "minutes"},
    {kTextFlickrGroup, "Flickr Account"},
    {kTextAccountName, "Account Name:"},
    {kTextDeleteAccount, "Delete Account"},
    {kTextNewAccount, "New Account..."},
    {kTextConfirmRemoveAccount, "Are you sure you want to remove Flickr account - %s?"},
    {kTextAccountsComeFromUpload, "Flickr accounts are added by the \"Upload Photos to Flickr...\" command."},
    {kTextLanguageAtNextStart, "Menus and panes change to the new language at the next start."},
    {kTextDisplayTimeZone, "Times shown in:"},
    {kTextLoggerGroup, "GPS Data Logger"},
    {kTextLoggerPort, "Port:"},
    {kTextLoggerAutoScan, "Look for the logger on every port"},
    {kTextMatchMethod, "Place photos:"},
    {kTextMatchEarlierPoint, "At the track point before the photo"},
    {kTextMatchNearestPoint, "At the nearest track point"},
    {kTextMatchInterpolate, "Between the track points around the photo"},
    {kTextInterpolationMaxGap, "Interpolate across gaps of at most:"},
    {kTextFinePositions, "Write positions into photos to a hundredth of a second (about 0.3 m), with the track "
                         "point's date and time"},
    {kTextSidecarNaming, "XMP sidecars of RAW and HEIC photos:"},
    {kTextSidecarsForJpegs, "Write the positions of JPEGs into XMP sidecars too, leaving the photos untouched"},
    {kTextInterpolationBeyondEnd, "Before or after a track at most:"},
    {kTextSeconds, "seconds"},
    {kTextGoogleGroup, "Google Earth / Google Map"},
    {kTextKmzPhotoSize, "Photo size in KMZ:"},
    {kTextPixels, "pixels"},
    {kTextChinaMap, "Display China Google Map"},
    {kTextLanguageGroup, "Display Language"},
    {kTextPreferredLanguage, "Preferred Language:"},
};

} // namespace

void RegisterOptionsUiTexts()
{
    // Registered from the same array the dialog's ids come from, so an id added to
    // options_texts_p.h without an entry here has no English text registered by this call.
    RegisterUiTexts(kOptionsTexts);
    // The map's choices sit in this dialog.
    RegisterMapViewUiTexts();
}

} // namespace pictrail
