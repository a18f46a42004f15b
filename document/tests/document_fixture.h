/*
 * Test fixture that builds a CwayMarkDoc over a real project manager, photo manager and simulated
 * GPS logger, all inside a temporary folder, with ScriptedUi answering every dialog. SetUp points
 * QSettings at that folder and clears them, seeds the icons, and initialises the project manager
 * and its workspace. It then calls setLogger, which builds the logger, its ports and the document,
 * in that order. Tests call newProject before any command that needs a project, and use photoAt to
 * make photos whose capture time equals a chosen fix.
 */
#pragma once

// A document over a real project, photo manager and simulated logger, with the user's part
// played from a script.

#include "device_port.h"
#include "document/document.h"
#include "photo_fixture.h"
#include "scripted_ui.h"

#include "core/ui_text.h"
#include "logsim/simulator.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <deque>

namespace pictrail {

class ADocument : public ::testing::Test {
protected:
    pictrail::testing::TempDir root;
    static QString q(const std::filesystem::path &path) { return QString::fromStdString(path.string()); }
    QString workspace = q(root.path() / "workspace");
    ProjectMgr projects;
    CPhotoManager photos;
    ScriptedUi ui;
    std::unique_ptr<logsim::LoggerDevice> device;
    std::unique_ptr<pictrail::testing::DevicePorts> ports;
    std::unique_ptr<CwayMarkDoc> doc;
    // A sample trip of logged fixes; tests pick points from it by index, such as fixes[200].
    std::vector<logsim::LogFix_S> fixes = logsim::SampleTripFixesOn(QDate(2025, 5, 3));

    void SetUp() override
    {
        // Settings are redirected into the temporary folder and cleared, so a test neither reads
        // nor writes the user's real settings and always starts from an empty store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, q(root.path() / "settings"));
        QSettings().clear();
        const QString icons = q(root.path() / "icons");
        ASSERT_TRUE(SystemPoolIconMgr::seed(icons, q(pictrail::testing::sourceDir() / "data" / "icon")));
        ASSERT_EQ(projects.initialise(q(root.path() / "program"), icons), kPrjOk);
        ASSERT_EQ(projects.setWorkspace(workspace), kPrjOk);
        photos.ApplySettings(0, 0, 120);
        setLogger(fixes);
    }

    // A logger whose log holds `loggedFixes`, on a port the document is pointed at.
    void setLogger(const std::vector<logsim::LogFix_S> &loggedFixes, logsim::DeviceSetup_S setup = {})
    {
        // The document is built over the ports, which are built over the device, so the document
        // is destroyed first, before the device and ports it uses are replaced.
        doc.reset();
        device = std::make_unique<logsim::LoggerDevice>(setup, logsim::EncodeSimLog(loggedFixes, false).flash);
        ports = std::make_unique<pictrail::testing::DevicePorts>(*device);
        doc = std::make_unique<CwayMarkDoc>(projects, photos, ui, *ports);
        // Fast link timings keep the logger conversation short in tests.
        doc->setLinkTimings(LinkTimings_S::fast());
        doc->setLinkSettings(LinkSettings_S{9600, false, 1, QString::fromLatin1(pictrail::testing::DevicePort::kName)});
    }

    void newProject(const QString &name)
    {
        ASSERT_TRUE(doc->flows().newProject(name, QString()));
        // The flag is cleared so that a later star in the title can only come from the command
        // under test.
        doc->SetModifiedFlag(false);
    }

    // The tracks that are live in the current project's store.
    std::vector<Line *> tracks() { return projects.store()->liveObjects<Line>(); }

    QString photoFolder() { return q(root.path() / "photos"); }

    // A photo taken at a fix's time (the camera on UTC), so matching puts it there.
    QString photoAt(const logsim::LogFix_S &fix, const QString &name)
    {
        QDir().mkpath(photoFolder());
        // The fix's time is written in EXIF's "YYYY:MM:DD HH:MM:SS" form with no zone, which
        // matches the fix because the camera is taken to be on UTC.
        const CalendarTime_S utc = CalendarFromTicks(fix.utc);
        PhotoTags tags;
        tags.dateTimeOriginal = QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", utc.year, utc.month, utc.day,
                                                  utc.hour, utc.minute, utc.second)
                                    .toStdString();
        return makePhoto((root.path() / "photos" / name.toStdString()), tags);
    }
};

} // namespace pictrail
