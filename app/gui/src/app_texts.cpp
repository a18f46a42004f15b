/*
 * Registers the main window's English texts with the shared interface-text registry and answers
 * menu-text and shortcut queries for commands. Window texts have ids of their own; menu texts are
 * keyed by kMenuTextBase plus a command id, taken from a fixed table of program commands and from
 * the document's command list. MenuText reads the registered text in the interface language and
 * cuts it at the tab, while MenuShortcut reads the English document text, so a command's shortcut
 * is the same in every language.
 */
#include "app_texts.h"

#include "core/ui_text.h"
#include "document/commands.h"

#include <vector>

namespace pictrail {

namespace {

constexpr UiTextEntry_S kAppTexts[] = {
    {kTextWndTabs, "Views"},
    {kTextPhotoView, "Photo View"},
    {kTextPhotoList, "Photo List"},
    {kTextAltitudeView, "Altitude View"},
    {kTextSpeedView, "Speed View"},
    {kTextTrackList, "Track List"},
    {kTextOkButton, "OK"},
    {kTextCancelButton, "Cancel"},
    {kTextMenuFile, "&File"},
    {kTextMenuPhoto, "&Photo"},
    {kTextMenuTrack, "&Track"},
    {kTextMenuTools, "T&ools"},
    {kTextMenuHelp, "&Help"},
    {kTextMenuAddPhotos, "&Add Photos"},
    {kTextToolbarPhoto, "Photo"},
    {kTextToolbarTitle, "Main Toolbar"},
    {kTextReady, "Ready"},
    {kTextNoProject, "No project is open."},
    {kTextOverviewTracks, "%1 track(s), %2 points, %3 to %4"},
    {kTextOverviewNoTracks, "No tracks yet: read them from your GPS data logger."},
    {kTextOverviewPhotos, "%1 photo(s): %2 with a position, %3 with a position to write into the file"},
    {kTextOverviewNoPhotos, "No photos yet: add the photos you took along the way."},
    {kTextOverviewPlaceMarks, "%1 place mark(s)"},
    {kTextRoadReadLog, "1. Read the log"},
    {kTextRoadAddPhotos, "2. Add photos"},
    {kTextRoadWriteGps, "3. Write GPS into photos"},
    {kTextRoadExportKmz, "4. Export a KMZ"},
    {kTextStatusCounts, "Tracks: %1   Photos: %2"},
    {kTextManualMissing, "The user's manual is not installed with this copy of Pictrail:\n%s"},
    {kTextAboutTitle, "About Pictrail"},
    {kTextAboutVersion, "Pictrail Version %s"},
    {kTextAboutBuildDate, "Build Date: "},
    {kTextAboutDescription, "Geotags your photos with the tracks of your GPS data logger."},
    {kTextMenuRecentProjects, "Recent P&rojects"},
    {kTextNoRecentProjects, "(none yet)"},
};

// Program commands are not in the document's command list, so their menu texts are listed here
// under the same kMenuTextBase offset that the document's commands use below.
constexpr UiTextEntry_S kAppMenuTexts[] = {
    {kMenuTextBase + kCmdAbout, "&About Pictrail..."},      {kMenuTextBase + kCmdUsersManual, "User's &Manual"},
    {kMenuTextBase + kCmdOnlineSupport, "&Online Support"}, {kMenuTextBase + kCmdSoftwareUpdate, "&Software Update"},
    {kMenuTextBase + kCmdIconManager, "&Icon Manager..."},  {kMenuTextBase + kCmdOptions, "&Options..."},
    {kMenuTextBase + kCmdProjectManager, "&Projects..."},
};

// Returns the document command's own English menuText, tab and shortcut included; a program
// command such as kCmdAbout, which FindDocumentCommand does not find, gives an empty string.
QString englishMenuText(int commandId)
{
    if (const DocCommand_S *command = FindDocumentCommand(commandId))
        return QString::fromUtf8(command->menuText);
    return {};
}

} // namespace

void RegisterAppUiTexts()
{
    RegisterUiTexts(kAppTexts);
    RegisterUiTexts(kAppMenuTexts);
    // The document's commands as their menus show them; a shortcut after a tab is the English one.
    static std::vector<UiTextEntry_S> entries;
    // The static list is filled on the first call only; later calls register the same entries
    // again without rebuilding them. Commands with an empty menu text are skipped, and each
    // command is keyed by its first id only.
    if (entries.empty()) {
        for (const DocCommand_S &command : DocumentCommands()) {
            if (*command.menuText != '\0')
                entries.push_back({kMenuTextBase + command.ids[0], command.menuText});
        }
    }
    RegisterUiTexts(entries);
}

QString MenuText(int commandId)
{
    const QString text = UiText(kMenuTextBase + commandId);
    // indexOf gives -1 when there is no tab and left(-1) keeps the whole text, so
    // "&Open...\tCtrl+O" gives "&Open..." and a text without a tab comes back unchanged.
    return text.left(text.indexOf(QLatin1Char('\t')));
}

QString MenuShortcut(int commandId)
{
    const QString english = englishMenuText(commandId);
    const qsizetype tab = english.indexOf(QLatin1Char('\t'));
    // "&Open...\tCtrl+O" gives "Ctrl+O"; program commands have no English document text here, so
    // they never get a shortcut from this function.
    return tab >= 0 ? english.mid(tab + 1) : QString();
}

} // namespace pictrail
