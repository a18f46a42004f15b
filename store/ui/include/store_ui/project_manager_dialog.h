#pragma once

#include "document/document_ui.h"

class QWidget;

namespace pictrail {

class CwayMarkDoc;

// The "Project Manager" dialog over the document's workspace, run to its end. In Import mode the
// user first picks archives to import; when none is imported the dialog does not appear.
void RunProjectManagerDialog(QWidget *parent, CwayMarkDoc &doc, ProjectDialogMode mode);

// The English texts of the project manager's windows; the program calls this once at start.
void RegisterStoreUiTexts();

} // namespace pictrail
