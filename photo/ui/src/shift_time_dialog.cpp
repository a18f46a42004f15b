#include "photo_texts_p.h"
#include "photo_ui/photo_windows.h"

#include "core/ui_text.h"
#include "core_ui/dialog_position.h"

#include <QButtonGroup>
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

// "Shift Photo Time": a sign and four amounts, "+" and zeros to start with.
class CShiftPhotoTimeDlg final : public QDialog {
public:
    explicit CShiftPhotoTimeDlg(QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("CShiftPhotoTimeDlg"));
        setWindowTitle(UiText(kPhotoTextShiftCaption));

        m_plus = new QRadioButton(UiText(kPhotoTextPlus));
        m_plus->setObjectName(QStringLiteral("plus"));
        m_plus->setToolTip(UiText(kPhotoTextShiftLater));
        m_minus = new QRadioButton(UiText(kPhotoTextMinus));
        m_minus->setObjectName(QStringLiteral("minus"));
        m_minus->setToolTip(UiText(kPhotoTextShiftEarlier));
        auto *sign = new QButtonGroup(this);
        sign->addButton(m_plus);
        sign->addButton(m_minus);
        m_plus->setChecked(true);

        auto *signRow = new QHBoxLayout;
        signRow->addWidget(m_plus);
        signRow->addWidget(m_minus);
        signRow->addStretch(1);

        const PhotoTimeShift_S start;
        const std::array<std::pair<int, int>, 4> fields = {{{start.days, kPhotoTextDays},
                                                            {start.hours, kPhotoTextHours},
                                                            {start.minutes, kPhotoTextMinutes},
                                                            {start.seconds, kPhotoTextSeconds}}};
        static constexpr const char *kNames[] = {"days", "hours", "minutes", "seconds"};
        auto *amounts = new QGridLayout;
        auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            auto *edit = new QLineEdit(ShiftFieldText(fields[i].first));
            edit->setObjectName(QString::fromLatin1(kNames[i]));
            edit->setValidator(digits);
            edit->setMaxLength(kFieldDigits);
            edit->setAlignment(Qt::AlignRight);
            edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0")) * (kFieldDigits + 2));
            auto *label = new QLabel(UiText(fields[i].second));
            label->setBuddy(edit);
            const int row = static_cast<int>(i) / 2;
            const int column = static_cast<int>(i) % 2 * 3;
            amounts->addWidget(edit, row, column);
            amounts->addWidget(label, row, column + 1);
            m_fields[i] = edit;
        }
        amounts->setColumnMinimumWidth(2, 16);
        amounts->setColumnStretch(2, 1);
        amounts->setColumnStretch(5, 1);

        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Ok)->setText(UiText(kPhotoTextOk));
        buttons->button(QDialogButtonBox::Cancel)->setText(UiText(kPhotoTextCancel));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(UiText(kPhotoTextShiftPrompt)));
        layout->addLayout(signRow);
        layout->addLayout(amounts);
        layout->addStretch(1);
        layout->addWidget(buttons);

        m_fields[0]->setFocus();
        m_fields[0]->selectAll();
        KeepDialogPosition(this, QStringLiteral("CShiftPhotoTimeDlg-Saved-Position"));
    }

    PhotoTimeShift_S shift() const
    {
        PhotoTimeShift_S shift;
        shift.plus = m_plus->isChecked();
        shift.days = ShiftFieldValue(m_fields[0]->text());
        shift.hours = ShiftFieldValue(m_fields[1]->text());
        shift.minutes = ShiftFieldValue(m_fields[2]->text());
        shift.seconds = ShiftFieldValue(m_fields[3]->text());
        return shift;
    }

private:
    QRadioButton *m_plus = nullptr;
    QRadioButton *m_minus = nullptr;
    std::array<QLineEdit *, 4> m_fields{};
};

} // namespace

std::optional<PhotoTimeShift_S> RunShiftPhotoTimeDialog(QWidget *parent)
{
    CShiftPhotoTimeDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.shift();
}

} // namespace pictrail
