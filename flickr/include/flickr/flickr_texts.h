/*
 * Names the numeric ids under which the photo service's dialog, wizard and job texts are looked
 * up, and declares the call that registers their English wording.
 */
#pragma once

// The photo service's texts: the ids the authorisation dialog, the upload wizard and the job show.

namespace pictrail {

// Each value is a key into the program's text table, so it must stay unique and must not change
// once texts are registered or looked up under it. The ids from 98000 up stand well apart from the
// lower ones, and RegisterFlickrTexts has to supply wording for every id that is shown.
enum FlickrTextId : int {
    kFlickrTextComplete = 174,
    kFlickrTextAuthCaption = 175,
    kFlickrTextAuthNeeded = 176,
    kFlickrTextAuthHow = 177,
    kFlickrTextAuthorize = 178,
    kFlickrTextReturnWhenDone = 179,
    kFlickrTextClickComplete = 180,
    kFlickrTextPreparingList = 182,
    kFlickrTextSelectedCount = 183,
    kFlickrTextUploading = 186,
    kFlickrTextSelectPhotos = 192,
    kFlickrTextSelectPrompt = 193,
    kFlickrTextSelectAll = 194,
    kFlickrTextClearSelection = 195,
    kFlickrTextPhotoSettings = 196,
    kFlickrTextEditPrompt = 197,
    kFlickrTextTitle = 198,
    kFlickrTextDescription = 199,
    kFlickrTextTags = 200,
    kFlickrTextAccountSettings = 201,
    kFlickrTextAccountName = 202,
    kFlickrTextPrivacy = 203,
    kFlickrTextPublic = 204,
    kFlickrTextPrivate = 205,
    kFlickrTextFriends = 206,
    kFlickrTextFamily = 207,
    kFlickrTextSizes = 208,
    kFlickrTextAuthFailed = 217,
    kFlickrTextNoResponse = 218,
    kFlickrTextCannotOpenImage = 219,
    kFlickrTextUploadFailed = 220,
    kFlickrTextMapCheck = 252,
    kFlickrTextContinue = 253,
    // This program's own.
    kFlickrTextVerifier = 98000,
    kFlickrTextVerifierHint = 98001,
    kFlickrTextKeyringRefused = 98002,
    kFlickrTextAuthorisationGone = 98003,
    kFlickrTextServiceSaid = 98004,
    kFlickrTextResultUploaded = 98005,
    kFlickrTextAlreadyUploaded = 98006,
    kFlickrTextNotUploaded = 98007,
    kFlickrTextAuthorisedPage = 98008,
    kFlickrTextNoTempFolder = 98009,
    kFlickrTextOpenThis = 98010,
};

// Adds the English texts to the table.
void RegisterFlickrTexts();

} // namespace pictrail
