/*
 * Pairs each text id of the icon windows with its English text and hands the table to the shared
 * text registry.
 */
#include "icons_texts_p.h"
#include "icons_ui/icon_dialogs.h"

#include "core/ui_text.h"

namespace pictrail {

namespace {

constexpr UiTextEntry_S kIconsUiTexts[] = {
    {kTextIconMgrCaption, "Icon Manager"},
    {kTextIconPoolLabel, "Icon Pool:"},
    {kTextIconSelectorCaption, "Select Icon"},
    {kTextIconImport, "Import..."},
    {kTextIconImportTip, "Copy picture files into the icon pool"},
    {kTextIconRemoveTip, "Remove the selected icons from the icon pool"},
    {kTextIconClose, "Close"},
    {kTextIconOk, "OK"},
    {kTextIconCancel, "Cancel"},
};

} // namespace

void RegisterIconsUiTexts()
{
    // The registry receives the whole table at once.
    RegisterUiTexts(kIconsUiTexts);
}

} // namespace pictrail
