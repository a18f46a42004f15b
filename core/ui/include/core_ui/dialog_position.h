#pragma once

#include <QString>

class QDialog;

namespace pictrail {

// Puts a resizable dialog where the user left it last time (its rectangle saved under
// `dialogName`, e.g. "COptionsDlg-Saved-Position") and saves the rectangle again when it closes,
// whatever button closed it. A saved rectangle that no screen shows any more is not used.
void KeepDialogPosition(QDialog *dialog, const QString &dialogName);

} // namespace pictrail
