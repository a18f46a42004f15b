/*
 * Ids and English templates for keeping photos' original tags and putting them back.
 * RegisterMatchTexts registers the table, so UiText can look up these ids.
 */
#pragma once

#include "core/ui_text.h"

namespace pictrail {

// The texts of keeping and putting back photos' original tags.
enum OriginalsTextId : int {
    kTextOriginalsNotKept = 99140,
    kTextNeverWritten = 99141,
    kTextChangedSinceWritten = 99142,
    kTextNotReadAgain = 99143,
    kTextRestoreQuestion = 99144,
    kTextRestored = 99145,
    kTextLeftAlone = 99146,
    kTextNoOriginalTags = 99147,
    kTextOriginalNotKept = 99149,
};

// Declared inline constexpr, so every file that includes this header refers to the same table. In
// the restore question, %1 is a count of photos; in the restored text, %1 and %2 are the photos
// restored and all photos.
inline constexpr UiTextEntry_S kOriginalsTexts[] = {
    {kTextOriginalsNotKept, "Nothing was written: the photos' original tags could not be kept in %1, and without "
                            "them they could not be put back."},
    {kTextNeverWritten, "Pictrail has not written into this file"},
    {kTextChangedSinceWritten, "changed by another program since Pictrail wrote into it"},
    {kTextNotReadAgain, "the file cannot be read"},
    {kTextRestoreQuestion, "Put back the GPS tags and capture times that %1 photos had before Pictrail first wrote "
                           "into them? Their positions written since are taken out of the files."},
    {kTextRestored, "Original tags put back into %1 of %2 photos."},
    {kTextLeftAlone, "These photos were left as they are:"},
    {kTextNoOriginalTags, "Pictrail has not written into any photo of this project, so there are no original tags "
                          "to put back."},
    {kTextRestoringTags, "Putting original tags back..."},
    {kTextOriginalNotKept, "not written: its original tags could not be kept in %1"},
};

} // namespace pictrail
