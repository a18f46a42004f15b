/*
 * Pairs each project-manager text id with its English wording and hands the whole table to the
 * shared text registry, so the project manager's captions, labels, tooltips and buttons can be
 * looked up by id. RegisterStoreUiTexts has to run before those windows are built; the dialog
 * tests call it in SetUp before any dialog opens.
 */
#include "store_texts_p.h"
#include "store_ui/project_manager_dialog.h"

#include "core/ui_text.h"

namespace pictrail {

namespace {

// Lists each id of StoreUiTextId exactly once, in the enum's order, so adding an id to the enum
// means adding its row here.
constexpr UiTextEntry_S kStoreUiTexts[] = {
    {kTextPrjMgrCaption, "Project Manager"},
    {kTextPrjListLabel, "Project List:"},
    {kTextPrjOpen, "Open"},
    {kTextPrjNew, "New..."},
    {kTextPrjRename, "Rename..."},
    {kTextPrjDelete, "Delete"},
    {kTextPrjImport, "Import..."},
    {kTextPrjExport, "Export..."},
    {kTextPrjSaveAsTemplate, "Save as Template..."},
    {kTextPrjClose, "Close"},
    {kTextPrjOpenTip, "Open the selected project"},
    {kTextPrjNewTip, "Make a new project, empty or from a template"},
    {kTextPrjRenameTip, "Give the selected project another name"},
    {kTextPrjDeleteTip, "Delete the selected project from the workspace"},
    {kTextPrjImportTip, "Copy project archives (.zvm) into the workspace"},
    {kTextPrjExportTip, "Write the selected project into an archive file (.zvm)"},
    {kTextPrjSaveAsTemplateTip, "Keep a copy of the open project as a template for new projects"},
    {kTextNewPrjCaption, "New Project"},
    {kTextNewPrjName, "Project name:"},
    {kTextNewPrjTemplate, "Template:"},
    {kTextNewPrjNoTemplate, "None (an empty project)"},
    {kTextRenamePrjCaption, "Rename Project"},
    {kTextRenamePrjName, "New name:"},
    {kTextTemplateCaption, "Save as Template"},
    {kTextTemplateName, "Template name:"},
    {kTextStoreOk, "OK"},
    {kTextStoreCancel, "Cancel"},
};

} // namespace

void RegisterStoreUiTexts()
{
    // The array goes over whole, so the registry gets the entry count together with the entries.
    RegisterUiTexts(kStoreUiTexts);
}

} // namespace pictrail
