#include "photo_texts_p.h"
#include "photo_ui/photo_windows.h"

#include "core/ui_text.h"
#include "core_ui/dialog_position.h"

#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace pictrail {

namespace {

// Large enough to read a clock's digits on a screen in the photo.
constexpr QSize kPictureBox(720, 540);

QDateTime asDateTime(TimeTicks ticks)
{
    const CalendarTime_S time = CalendarFromTicks(ticks);
    // As UTC: a wall-clock reading, which no zone of this machine may shift.
    return {QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second), QTimeZone::utc()};
}

QImage pictureOf(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid())
        reader.setScaledSize(size.scaled(kPictureBox, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

std::optional<TimeTicks> RunClockReadingDialog(QWidget *parent, const QString &photoPath, TimeTicks cameraTime)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("CClockReadingDlg"));
    dialog.setWindowTitle(UiText(kPhotoTextClockCaption));

    auto *picture = new QLabel;
    picture->setAlignment(Qt::AlignCenter);
    const QImage image = pictureOf(photoPath);
    if (image.isNull())
        picture->setText(UiText(kPhotoTextPhotoUnavailable));
    else
        picture->setPixmap(QPixmap::fromImage(image));

    auto *prompt = new QLabel(UiText(kPhotoTextClockPrompt));
    prompt->setWordWrap(true);
    const QString cameraText = asDateTime(cameraTime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    auto *said = new QLabel(UiText(kPhotoTextCameraSaid).arg(cameraText));
    auto *reading = new QDateTimeEdit;
    reading->setObjectName(QStringLiteral("clockReading"));
    reading->setTimeSpec(Qt::UTC);
    reading->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    reading->setDateTime(asDateTime(cameraTime));
    auto *form = new QFormLayout;
    form->addRow(UiText(kPhotoTextClockReading), reading);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(UiText(kPhotoTextOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kPhotoTextCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(picture, 1);
    layout->addWidget(prompt);
    layout->addWidget(said);
    layout->addLayout(form);
    layout->addWidget(buttons);
    reading->setFocus();
    // The seconds are what a user corrects most.
    reading->setCurrentSection(QDateTimeEdit::SecondSection);
    KeepDialogPosition(&dialog, QStringLiteral("CClockReadingDlg-Saved-Position"));

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QDateTime read = reading->dateTime();
    return TicksFromCalendar(read.date().year(), read.date().month(), read.date().day(), read.time().hour(),
                             read.time().minute(), read.time().second());
}

} // namespace pictrail
