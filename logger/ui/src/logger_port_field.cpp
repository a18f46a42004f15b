#include "logger_texts_p.h"
#include "logger_ui/logger_windows.h"

#include "core/ui_text.h"

namespace pictrail {

using namespace logger_ui;

LoggerPortField::LoggerPortField(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumContentsLength(20);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setToolTip(UiText(kTextPortListTip));
}

void LoggerPortField::setChoices(const std::vector<PortChoice_S> &choices, const QString &current)
{
    clear();
    for (const PortChoice_S &choice : choices)
        addItem(choice.label, choice.name);
    setCurrentIndex(findData(current));
    if (currentIndex() < 0)
        setEditText(current);
}

QString LoggerPortField::port() const
{
    // A listed port's label reads back as its name; anything else is a port typed by the user.
    const int listed = findText(currentText());
    return listed >= 0 ? itemData(listed).toString() : currentText().trimmed();
}

} // namespace pictrail
