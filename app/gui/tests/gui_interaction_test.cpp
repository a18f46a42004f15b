// The desktop program's file choosers as the document meets them.
#include "gui_interaction.h"

#include "document/document.h"
#include "testsupport/dialog_driver.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>

#include <gtest/gtest.h>

using namespace pictrail;

TEST(ASaveFileChooser, givesANameWithoutExtensionTheOneOfTheChosenType)
{
    pictrail::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    GuiInteraction ui({});
    struct Case {
        int type; // the entry of the type list the user picks
        const char *typed;
        const char *chosen;
    };
    const Case cases[] = {
        {0, "tracks", "tracks.gpx"},
        {1, "tracks", "tracks.nmea"},
        {2, "tracks", "tracks.kml"},
        {0, "trip.GPX", "trip.GPX"}, // an extension of any case is kept
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        pictrail::testing::whenDialogOpens([&](QDialog &dialog) {
            auto &chooser = static_cast<QFileDialog &>(dialog);
            chooser.setDirectory(folder);
            // As the user does it: the type list, then the name.
            auto *types = chooser.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            types->setCurrentIndex(c.type);
            emit types->activated(c.type); // both, as a click on an entry does
            emit types->textActivated(types->currentText());
            chooser.selectFile(QString::fromLatin1(c.typed));
            QMetaObject::invokeMethod(&chooser, "accept"); // as the Save button does
        });
        const std::optional<QString> file =
            ui.chooseSaveFile(QString::fromLatin1(kTrackFileFilter), QStringLiteral("gpx nmea kml"), false);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->toStdString(), QDir(folder).filePath(QString::fromLatin1(c.chosen)).toStdString());
    }
}
