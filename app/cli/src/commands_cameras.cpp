/*
 * Carries out the camera clock commands: shifting one camera's clock, setting it from one photo's
 * clock reading, and listing or changing cameras. Each command opens the project through
 * OnProject. Inside the callback it picks a camera or a photo from the user's words with the
 * helpers below and asks the photo manager to change the clock. On success it marks the document
 * modified and prints the camera's clock with how many photos are now matched. ShiftCameraTime
 * tells the user that the photo files are left as they are.
 */
#include "commands.h"

#include "core/ui_text.h"
#include "photo/match_evidence.h"

#include <QFileInfo>

namespace pictrail::cli {

namespace {

// The camera a name picks: its full name, or a part of the name no other camera has, case aside.
std::optional<CameraId_S> cameraNamed(const CPhotoManager &photos, const QString &name)
{
    const std::vector<CameraId_S> cameras = photos.cameras();
    std::vector<CameraId_S> partly;
    for (const CameraId_S &camera : cameras) {
        const QString shown = camera.displayName();
        // An exact match, ignoring case, wins at once, even when the name is also part of other
        // cameras' names; partial matches are only collected.
        if (shown.compare(name, Qt::CaseInsensitive) == 0)
            return camera;
        if (shown.contains(name, Qt::CaseInsensitive))
            partly.push_back(camera);
    }
    // A part of a name counts only when exactly one camera contains it. For example, "nik" with
    // cameras "Nikon D750" and "Nikon Z6" gives two partial matches and is refused.
    if (partly.size() == 1)
        return partly.front();
    // Both no match and an ambiguous match end here. The error lists every camera's name in
    // quotes, or "none" when the project has no cameras, and the caller then returns a usage exit.
    QStringList names;
    for (const CameraId_S &camera : cameras)
        names << QLatin1Char('\'') + camera.displayName() + QLatin1Char('\'');
    PrintError(QStringLiteral("error: %1 camera of the project is called '%2'; its cameras: %3")
                   .arg(partly.empty() ? QStringLiteral("no") : QStringLiteral("more than one"), name,
                        names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))));
    return std::nullopt;
}

// A photo of the project by its number as 'info' lists it, its file name or its path.
CPhoto *photoNamed(const CPhotoManager &photos, const QString &name)
{
    bool isNumber = false;
    const int number = name.toInt(&isNumber);
    // A number is taken as the 1-based position that 'info' shows, so "3" picks index 2. A number
    // outside 1..count falls through and is tried as a file name.
    if (isNumber && number >= 1 && number <= photos.count())
        return photos.photo(number - 1);
    // Otherwise the name must equal a photo's name exactly, or resolve against the current
    // directory to the photo's stored path.
    const QString path = QFileInfo(name).absoluteFilePath();
    for (const auto &photo : photos.photos()) {
        if (photo->name == name || photo->path == path)
            return photo.get();
    }
    return nullptr;
}

// Prints one row per camera: its name, the number of that camera's photos whose files are not
// missing, and its clock as CameraClockText renders it.
void printCameras(const CPhotoManager &photos)
{
    std::vector<QStringList> rows;
    for (const CameraId_S &camera : photos.cameras()) {
        int count = 0;
        for (const auto &photo : photos.photos())
            count += !photo->missing && photo->camera().key() == camera.key() ? 1 : 0;
        const QString name = camera.displayName();
        // A camera with an empty display name still gets a row, under a placeholder.
        rows.push_back({name.isEmpty() ? QStringLiteral("(no camera named)") : name, QString::number(count),
                        CameraClockText(photos.cameraClocks().of(camera.key()))});
    }
    PrintTable({"Camera", "Photos", "Clock"}, rows);
}

} // namespace

int ShiftCameraTime(Context &context, const CommandArgs &args, const PhotoTimeShift_S &shift)
{
    // Passes true as OnProject's third argument, as the other clock-changing command here does;
    // Cameras passes true only when it changes something.
    return OnProject(context, args, true, [&](Workbench &bench) {
        const std::optional<CameraId_S> camera = cameraNamed(bench.photos(), args.value("camera"));
        if (!camera)
            return kExitUsage;
        // The shift reaches the manager as ticks. A refusal leaves the project unmarked and ends
        // with a failure exit rather than a usage one.
        if (!bench.photos().ShiftCameraClock(camera->key(), shift.ticks())) {
            PrintError(QStringLiteral("error: ") + UiText(kTextClockNotKept));
            return kExitFailed;
        }
        bench.doc().SetModifiedFlag(true);
        PrintOut(QStringLiteral("%1 (the files are left as they are); %2 of %3 photo(s) matched")
                     .arg(CameraClockResult(*camera, bench.photos().cameraClocks().of(camera->key())))
                     .arg(MatchedCount(bench.photos()))
                     .arg(bench.photos().count()));
        return kExitOk;
    });
}

int SyncClock(Context &context, const CommandArgs &args)
{
    return OnProject(context, args, true, [&](Workbench &bench) {
        // arguments[1] names the photo and arguments[2] holds the clock reading.
        CPhoto *photo = photoNamed(bench.photos(), args.arguments[1]);
        if (photo == nullptr) {
            PrintError(QStringLiteral("error: the project has no photo '%1' (name it by its file or its number in "
                                      "'info')")
                           .arg(args.arguments[1]));
            return kExitUsage;
        }
        // A photo without a capture time gives the reading nothing to compare with, so this is a
        // failure rather than a usage error.
        if (!photo->HasCaptureTime()) {
            PrintError(QStringLiteral("error: ") + UiText(kTextNoTimeToSync).arg(photo->name));
            return kExitFailed;
        }
        // The photo's capture time is passed to the parser along with the text.
        const std::optional<TimeTicks> clockTime = ParseClockReading(args.arguments[2], photo->captureTime);
        if (!clockTime) {
            PrintError(QStringLiteral("error: '%1' is not a time: write it as \"2026-05-03 10:15:42\" or \"10:15:42\"")
                           .arg(args.arguments[2]));
            return kExitUsage;
        }
        if (!bench.photos().SyncCameraClock(*photo, *clockTime)) {
            PrintError(QStringLiteral("error: ") + UiText(kTextClockNotKept));
            return kExitFailed;
        }
        bench.doc().SetModifiedFlag(true);
        // The result is reported for the photo's own camera.
        const CameraId_S camera = photo->camera();
        PrintOut(QStringLiteral("%1; %2 of %3 photo(s) matched")
                     .arg(CameraClockResult(camera, bench.photos().cameraClocks().of(camera.key())))
                     .arg(MatchedCount(bench.photos()))
                     .arg(bench.photos().count()));
        return kExitOk;
    });
}

int Cameras(Context &context, const CommandArgs &args)
{
    // All option checks run before OnProject, so a bad value is reported without opening the
    // project. Only "on" and "off" are accepted for --daylight-saving.
    const bool changes = args.hasValue("daylight-saving") || args.has("reset");
    const QString daylightSaving = args.value("daylight-saving");
    if (args.hasValue("daylight-saving") && daylightSaving != QLatin1String("on") &&
        daylightSaving != QLatin1String("off"))
        return UsageError(QStringLiteral("'%1' is not on or off").arg(daylightSaving), "cameras");
    if (changes && !args.hasValue("camera"))
        return UsageError(QStringLiteral("--daylight-saving and --reset need --camera"), "cameras");
    // Without --reset or --daylight-saving the project is opened with the flag false and the
    // command only lists the cameras.
    return OnProject(context, args, changes, [&](Workbench &bench) {
        if (changes) {
            const std::optional<CameraId_S> camera = cameraNamed(bench.photos(), args.value("camera"));
            if (!camera)
                return kExitUsage;
            bool kept = true;
            // With both options the reset runs first and the daylight-saving setting is applied
            // after it. If the reset is refused, the setting is not tried.
            if (args.has("reset"))
                kept = bench.photos().ResetCameraClock(camera->key());
            if (kept && args.hasValue("daylight-saving"))
                kept = bench.photos().SetCameraFollowsDaylightSaving(camera->key(),
                                                                     daylightSaving == QLatin1String("on"));
            if (!kept) {
                PrintError(QStringLiteral("error: ") + UiText(kTextClockNotKept));
                return kExitFailed;
            }
            bench.doc().SetModifiedFlag(true);
        }
        printCameras(bench.photos());
        return kExitOk;
    });
}

} // namespace pictrail::cli
