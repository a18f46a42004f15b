#pragma once

#include <QHash>
#include <QString>

namespace pictrail {

// Ids of the user-visible texts that logic code needs. The windows' own texts join the
// table with the user interface.
enum UiTextId : int {
    kTextMetric = 93,
    kTextImperial = 94,
    kTextNautical = 95,
    kTextDescription = 135,
};

// The text of a string-table id in the current interface language; the English text when
// the language has none, and an empty text for an unknown id.
QString UiText(int id);

// Installs the texts of the interface language (id to text); an empty table means English.
void SetUiLanguageTexts(QHash<int, QString> texts);

} // namespace pictrail
