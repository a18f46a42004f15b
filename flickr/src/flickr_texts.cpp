/*
 * Supplies the English wording for the Flickr upload and authorization screens as a table of id
 * and text pairs, and hands the whole table to the shared UI text registry in one call. Several
 * entries carry %d or %s markers that callers fill in before showing them. In the upload code,
 * FillCounts replaces the %d markers in the order they appear, and the %s entries take a single
 * string such as an account name or the service's own message.
 */
#include "flickr/flickr_texts.h"

#include "core/ui_text.h"

namespace pictrail {

namespace {

// The table is constexpr and sits in an unnamed namespace, so it exists for the whole run and is
// reachable only through RegisterFlickrTexts. Entries with two %d markers take their numbers in
// the order written. For example, kFlickrTextSelectedCount, "%d / %d selected", filled with 3 and
// then 10 reads "3 / 10 selected", and kFlickrTextResultUploaded with 2 and 5 reads "2 of 5 photos
// uploaded to Flickr."
constexpr UiTextEntry_S kFlickrTexts[] = {
    {kFlickrTextComplete, "Complete"},
    {kFlickrTextAuthCaption, "Flickr Authorization"},
    {kFlickrTextAuthNeeded, "'Pictrail' requires your authorization before it can upload your photos on Flickr."},
    {kFlickrTextAuthHow, "Authorizing is a simple process which take place in your web browser. When you're finished, "
                         "return to this window to complete authorization."},
    {kFlickrTextAuthorize, "Authorize..."},
    {kFlickrTextReturnWhenDone, "Return to this window after you have finished the authorization process on Flickr.com."},
    {kFlickrTextClickComplete, "Once you're done. click the 'Complete' button below."},
    {kFlickrTextPreparingList, "Preparing photo list..."},
    {kFlickrTextSelectedCount, "%d / %d selected"},
    {kFlickrTextUploading, "Uploading photos to Flickr..."},
    {kFlickrTextSelectPhotos, "Select Photos"},
    {kFlickrTextSelectPrompt, "Please select photos to upload them:"},
    {kFlickrTextSelectAll, "Select All"},
    {kFlickrTextClearSelection, "Clear Selection"},
    {kFlickrTextPhotoSettings, "Upload Photo Setting"},
    {kFlickrTextEditPrompt, "Please select photos to edit photo options:"},
    {kFlickrTextTitle, "Title:"},
    {kFlickrTextDescription, "Description:"},
    {kFlickrTextTags, "Tags:"},
    {kFlickrTextAccountSettings, "Upload Account Setting"},
    {kFlickrTextAccountName, "Account Name:"},
    {kFlickrTextPrivacy, "Privacy Setting:"},
    {kFlickrTextPublic, "Public"},
    {kFlickrTextPrivate, "Private"},
    {kFlickrTextFriends, "Open for friends"},
    {kFlickrTextFamily, "Open for family"},
    {kFlickrTextSizes, "Adjust Uploaded Photo Sizes: (Max Photo Edge)"},
    {209, "500 pixels"},
    {210, "800 pixels"},
    {211, "1280 pixels"},
    {212, "1600 pixels"},
    {213, "2048 pixels"},
    {216, "Full Size"},
    {kFlickrTextAuthFailed, "Failed to do Flickr authorization!"},
    {kFlickrTextNoResponse, "Server no response!"},
    {kFlickrTextCannotOpenImage, "Failed to open image file!"},
    {kFlickrTextUploadFailed, "Failed to upload photos to Flickr!"},
    {kFlickrTextMapCheck, "Please go to your Flick map view in your web browser and make sure your Flickr map setting is "
                          "ready. When you're finished, return to this window to complete process."},
    {kFlickrTextContinue, "Continue"},
    {kFlickrTextVerifier, "Code shown by Flickr:"},
    {kFlickrTextVerifierHint, "When Flickr shows a code instead of returning to Pictrail, type it here."},
    {kFlickrTextKeyringRefused, "The system keyring did not keep the authorization of the Flickr account %s, and "
                                "Pictrail never keeps it anywhere else. Make sure a keyring (such as GNOME Keyring or "
                                "KWallet) is running and unlocked, then authorize again."},
    {kFlickrTextAuthorisationGone, "Flickr no longer accepts the authorization of the account %s (it was revoked or has "
                                   "expired). Authorize Pictrail again, then upload the photos that were not sent."},
    {kFlickrTextServiceSaid, "Flickr says: %s"},
    {kFlickrTextResultUploaded, "%d of %d photos uploaded to Flickr."},
    {kFlickrTextAlreadyUploaded, "%s (already on Flickr)"},
    {kFlickrTextNotUploaded, "%d of %d photos were not uploaded:"},
    {kFlickrTextAuthorisedPage, "Pictrail has your authorization. You can close this page and return to Pictrail."},
    {kFlickrTextNoTempFolder, "Pictrail could not make a temporary folder for the copies of the photos."},
    {kFlickrTextOpenThis, "If no web browser opened, open this address:"},
};

} // namespace

// The kFlickrText ids are looked up elsewhere through UiText and UiTextWith, and this call is what
// puts their wording into the registry. It therefore has to run before the first of those lookups.
void RegisterFlickrTexts()
{
    RegisterUiTexts(kFlickrTexts);
}

} // namespace pictrail
