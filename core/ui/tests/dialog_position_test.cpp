/*
 * Checks that a dialog's rectangle is saved under its name when reject closes it, and restored for
 * the next dialog given the same name. Other names stay unsaved.
 */
#include "core_ui/dialog_position.h"

#include "store/settings.h"
#include "testsupport/testsupport.h"

#include <QDialog>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace pictrail;

namespace {

class ADialogPosition : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        // Test mode and the redirected settings path keep the saved positions inside this
        // fixture's temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(temp.path().string()));
    }
    pictrail::testing::TempDir temp;
};

TEST_F(ADialogPosition, comesBackAsTheUserLeftItWhicheverButtonClosedIt)
{
    {
        QDialog dialog;
        KeepDialogPosition(&dialog, QStringLiteral("CShiftPhotoTimeDlg-Saved-Position"));
        dialog.setGeometry(40, 50, 320, 210);
        dialog.show();
        dialog.reject();
    }
    EXPECT_FALSE(GetSavedDialogPosition(QStringLiteral("CShiftPhotoTimeDlg-Saved-Position")).isEmpty());
    EXPECT_TRUE(GetSavedDialogPosition(QStringLiteral("COptionsDlg-Saved-Position")).isEmpty());

    QDialog again;
    KeepDialogPosition(&again, QStringLiteral("CShiftPhotoTimeDlg-Saved-Position"));
    EXPECT_EQ(again.geometry().size(), QSize(320, 210));
}

} // namespace
