#pragma once

// The upload of the photos chosen for the photo service, as a command of the document: its progress
// window, the photos' failures told, the account marked when the service refused it, and the result.

#include "flickr/flickr_upload.h"

namespace pictrail {

class CwayMarkDoc;

// Sends `items` with `account` at `greatestSide` (-1 or 0 full size); the photos' ids go into the
// project, which is then marked changed. None when the progress window cannot be shown.
std::optional<UploadOutcome_S> RunUploadJob(CwayMarkDoc &doc, const std::vector<CUploadPhotoItem> &items,
                                            const CFlickrAuth_C &account, int greatestSide,
                                            SecretStore_V &secrets = SystemSecretStore());

} // namespace pictrail
