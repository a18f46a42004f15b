#pragma once

namespace pictrail {

// Texts of the project manager's windows (the dialog's resource gave them no string ids).
enum StoreUiTextId : int {
    kTextPrjMgrCaption = 93000,
    kTextPrjListLabel,
    kTextPrjOpen,
    kTextPrjNew,
    kTextPrjRename,
    kTextPrjDelete,
    kTextPrjImport,
    kTextPrjExport,
    kTextPrjSaveAsTemplate,
    kTextPrjClose,
    kTextPrjOpenTip,
    kTextPrjNewTip,
    kTextPrjRenameTip,
    kTextPrjDeleteTip,
    kTextPrjImportTip,
    kTextPrjExportTip,
    kTextPrjSaveAsTemplateTip,
    kTextNewPrjCaption,
    kTextNewPrjName,
    kTextNewPrjTemplate,
    kTextNewPrjNoTemplate,
    kTextRenamePrjCaption,
    kTextRenamePrjName,
    kTextTemplateCaption,
    kTextTemplateName,
    kTextStoreOk,
    kTextStoreCancel,
};

} // namespace pictrail
