/*
 * Builds a modal Qt dialog that asks how far to move photo times and returns the answer as a
 * PhotoTimeShift_S. The user picks every photo or one of the given cameras, a sign, and day, hour,
 * minute and second amounts. The constructor builds the widgets and the layout. showChoice runs on
 * every change of camera choice and rewords the prompt and sets the daylight-saving box from that
 * camera. shift() reads the widgets back once exec() has returned Accepted. Combo index 0 means
 * every photo and camera i sits at index i + 1, which chosenCamera relies on.
 */
#include "photo_texts_p.h"
#include "photo_ui/photo_windows.h"

#include "core/ui_text.h"
#include "core_ui/dialog_position.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <array>

namespace pictrail {

namespace {

// Six digits reach past two thousand years in any field, and keep the whole shift, in ticks,
// far inside 64 bits.
constexpr int kFieldDigits = 6;

// "Shift Photo Time": every photo or one camera, a sign and four amounts, "+" and zeros to start with.
class CShiftPhotoTimeDlg final : public QDialog {
public:
    // m_cameras is a value member, so the list is copied and chosenCamera can hand out pointers
    // into it for as long as the dialog lives.
    CShiftPhotoTimeDlg(QWidget *parent, const std::vector<CameraChoice_S> &cameras) : QDialog(parent), m_cameras(cameras)
    {
        setObjectName(QStringLiteral("CShiftPhotoTimeDlg"));
        setWindowTitle(UiText(kPhotoTextShiftCaption));

        m_which = new QComboBox;
        m_which->setObjectName(QStringLiteral("which"));
        // Entry 0 stands for every photo, and the cameras follow in list order, so camera i is at
        // combo index i + 1.
        m_which->addItem(UiText(kPhotoTextEveryPhoto));
        for (const CameraChoice_S &camera : m_cameras) {
            // An empty name falls back to the unnamed-camera text, and the clock text is added
            // only when there is one. The test expects "B Two #7 — 2 photos, clock +3 min 0 s" for
            // a camera with a clock and "A One — 3 photos" for one without.
            const QString name = camera.name.isEmpty() ? UiText(kPhotoTextUnnamedCamera) : camera.name;
            m_which->addItem(camera.clock.isEmpty()
                                 ? UiText(kPhotoTextCameraPhotos).arg(name).arg(camera.photos)
                                 : UiText(kPhotoTextCameraPhotosClock).arg(name).arg(camera.photos).arg(camera.clock));
        }
        auto *whichLabel = new QLabel(UiText(kPhotoTextShiftWhich));
        whichLabel->setBuddy(m_which);
        auto *whichRow = new QHBoxLayout;
        whichRow->addWidget(whichLabel);
        whichRow->addWidget(m_which, 1);
        m_prompt = new QLabel(UiText(kPhotoTextShiftPrompt));
        m_prompt->setWordWrap(true);
        m_daylightSaving = new QCheckBox(UiText(kPhotoTextCameraDaylightSaving));
        m_daylightSaving->setObjectName(QStringLiteral("daylightSaving"));
        // showChoice takes no argument; Qt drops the index that the signal carries.
        connect(m_which, &QComboBox::currentIndexChanged, this, &CShiftPhotoTimeDlg::showChoice);

        m_plus = new QRadioButton(UiText(kPhotoTextPlus));
        m_plus->setObjectName(QStringLiteral("plus"));
        m_plus->setToolTip(UiText(kPhotoTextShiftLater));
        m_minus = new QRadioButton(UiText(kPhotoTextMinus));
        m_minus->setObjectName(QStringLiteral("minus"));
        m_minus->setToolTip(UiText(kPhotoTextShiftEarlier));
        // The group is exclusive by default, so checking one sign unchecks the other. It is
        // parented to the dialog because it is no widget that a layout would own.
        auto *sign = new QButtonGroup(this);
        sign->addButton(m_plus);
        sign->addButton(m_minus);
        m_plus->setChecked(true);

        auto *signRow = new QHBoxLayout;
        signRow->addWidget(m_plus);
        signRow->addWidget(m_minus);
        signRow->addStretch(1);

        // The fields start from a default PhotoTimeShift_S, so their first text matches the
        // struct's own starting values.
        const PhotoTimeShift_S start;
        const std::array<std::pair<int, int>, 4> fields = {{{start.days, kPhotoTextDays},
                                                            {start.hours, kPhotoTextHours},
                                                            {start.minutes, kPhotoTextMinutes},
                                                            {start.seconds, kPhotoTextSeconds}}};
        // The tests find the fields by these object names. The order matches `fields` and the
        // m_fields indices that shift() reads.
        static constexpr const char *kNames[] = {"days", "hours", "minutes", "seconds"};
        auto *amounts = new QGridLayout;
        // One validator, owned by the dialog, serves all four edits. It accepts any run of digits,
        // including the empty one, so typing "3a-0" leaves "30".
        auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            auto *edit = new QLineEdit(ShiftFieldText(fields[i].first));
            edit->setObjectName(QString::fromLatin1(kNames[i]));
            edit->setValidator(digits);
            edit->setMaxLength(kFieldDigits);
            edit->setAlignment(Qt::AlignRight);
            // The field is made wide enough for kFieldDigits zeros plus two more, so six digits
            // show without scrolling.
            edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0")) * (kFieldDigits + 2));
            auto *label = new QLabel(UiText(fields[i].second));
            label->setBuddy(edit);
            // Lays the fields out two by two: i = 0 goes to row 0, column 0; i = 1 to row 0,
            // column 3; i = 2 to row 1, column 0; i = 3 to row 1, column 3. Each label goes in the
            // next column.
            const int row = static_cast<int>(i) / 2;
            const int column = static_cast<int>(i) % 2 * 3;
            amounts->addWidget(edit, row, column);
            amounts->addWidget(label, row, column + 1);
            m_fields[i] = edit;
        }
        // Column 2 stays empty as a gap of at least 16 pixels. Stretch on columns 2 and 5 takes up
        // the spare width, so each edit stays next to its label.
        amounts->setColumnMinimumWidth(2, 16);
        amounts->setColumnStretch(2, 1);
        amounts->setColumnStretch(5, 1);

        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Ok)->setText(UiText(kPhotoTextOk));
        buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kPhotoTextCancel));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto *layout = new QVBoxLayout(this);
        layout->addLayout(whichRow);
        layout->addWidget(m_prompt);
        layout->addLayout(signRow);
        layout->addLayout(amounts);
        layout->addWidget(m_daylightSaving);
        layout->addStretch(1);
        // Sets the starting state for entry 0, every photo: the general prompt, and the
        // daylight-saving box hidden and unchecked.
        showChoice();
        layout->addWidget(buttons);

        // Days gets the focus with its text selected, so the first keystroke replaces the starting
        // value.
        m_fields[0]->setFocus();
        m_fields[0]->selectAll();
        KeepDialogPosition(this, QStringLiteral("CShiftPhotoTimeDlg-Saved-Position"));
    }

    // The camera key and the daylight-saving choice are filled in only when a camera is chosen.
    // For every photo they keep the struct's defaults, which is how the caller tells the two
    // apart.
    PhotoTimeShift_S shift() const
    {
        PhotoTimeShift_S shift;
        shift.plus = m_plus->isChecked();
        shift.days = ShiftFieldValue(m_fields[0]->text());
        shift.hours = ShiftFieldValue(m_fields[1]->text());
        shift.minutes = ShiftFieldValue(m_fields[2]->text());
        shift.seconds = ShiftFieldValue(m_fields[3]->text());
        if (const CameraChoice_S *camera = chosenCamera()) {
            shift.camera = camera->key;
            shift.followsDaylightSaving = m_daylightSaving->isChecked();
        }
        return shift;
    }

private:
    const CameraChoice_S *chosenCamera() const
    {
        // Subtracting 1 undoes the offset of the every-photo entry. Index 0 gives -1, and no
        // current item (-1) gives -2; both, like any index past the list, yield nullptr.
        const int index = m_which->currentIndex() - 1;
        return index >= 0 && index < static_cast<int>(m_cameras.size()) ? &m_cameras[static_cast<std::size_t>(index)]
                                                                          : nullptr;
    }

    // A camera's clock moves in the project only, and has its daylight-saving choice; every photo's moves in
    // its file.
    void showChoice()
    {
        const CameraChoice_S *camera = chosenCamera();
        m_prompt->setText(UiText(camera != nullptr ? kPhotoTextShiftCameraPrompt : kPhotoTextShiftPrompt));
        m_daylightSaving->setVisible(camera != nullptr);
        // The box is reset to the chosen camera's own setting on every switch, so a tick made for
        // one camera never carries over to another. It is unchecked while hidden.
        m_daylightSaving->setChecked(camera != nullptr && camera->followsDaylightSaving);
    }

    std::vector<CameraChoice_S> m_cameras;
    QComboBox *m_which = nullptr;
    QLabel *m_prompt = nullptr;
    QCheckBox *m_daylightSaving = nullptr;
    QRadioButton *m_plus = nullptr;
    QRadioButton *m_minus = nullptr;
    // Holds the days, hours, minutes and seconds edits, in that order.
    std::array<QLineEdit *, 4> m_fields{};
};

} // namespace

// The dialog lives on the stack. exec() blocks until the user closes it, and shift() is read
// before the dialog is destroyed. A Cancel or close gives nullopt.
std::optional<PhotoTimeShift_S> RunShiftPhotoTimeDialog(QWidget *parent, const std::vector<CameraChoice_S> &cameras)
{
    CShiftPhotoTimeDlg dialog(parent, cameras);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.shift();
}

} // namespace pictrail
