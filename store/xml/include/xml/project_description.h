#pragma once

#include <QString>

#include <optional>

namespace pictrail {

// The project description "zvuser.zvx". Language codes: 1 EN, 2 CHT, 3 CHS.
struct ProjectDescription_S {
    QString name;
    QString poi;
    int language = 1;
};

// Writes the fixed seven-line text (UTF-16 LE with the mark FF FE, CR LF line ends) for a
// language code; any code but 2 and 3 writes "EN". The file appears complete or not at all.
bool WriteProjectDescription(const QString &path, int languageCode = 1);

// Reads and checks a description; none when it is not acceptable. `log` receives the
// reader's messages when given.
std::optional<ProjectDescription_S> ReadProjectDescription(const QString &path, QString *log = nullptr);

} // namespace pictrail
