/*
 * Writes and reads the project description: a single zvPROJECT element whose attributes carry a
 * name, a language and a poi file name, stored as UTF-16 little-endian text behind a byte-order
 * mark. WriteProjectDescription fills a fixed template with the language name for a numeric code.
 * ReadProjectDescription runs the table-checked parser from xml_reader, then maps the root's
 * attributes back, turning the language name into its code.
 */
#include "xml/project_description.h"

#include "xml/xml_reader.h"

#include <QByteArray>
#include <QSaveFile>

#include <array>
#include <string_view>

namespace pictrail {

namespace {

// One tag with three attributes, each with type letter S; the parser reads entries up to the first
// one whose tag is null, so the last row ends the table.
constexpr DtdEntry_S kDescriptionTable[] = {
    {"zvPROJECT", 0, nullptr, 3, "name:S;language:S;poi:S", 0},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

struct Language {
    int code;
    std::string_view name;
};

constexpr std::array<Language, 3> kLanguages{{{1, "EN"}, {2, "CHT"}, {3, "CHS"}}};

// Unknown codes fall back to EN, so codes 0 and 4 both write language="EN".
QString languageName(int code)
{
    for (const Language &language : kLanguages) {
        if (language.code == code)
            return QString::fromLatin1(language.name.data(), static_cast<qsizetype>(language.name.size()));
    }
    return QStringLiteral("EN");
}

// Matching is exact and case-sensitive: "CHT" gives 2, while "cht", "EN " or an empty name give
// nothing.
std::optional<int> languageCode(std::string_view name)
{
    for (const Language &language : kLanguages) {
        if (language.name == name)
            return language.code;
    }
    return std::nullopt;
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

bool WriteProjectDescription(const QString &path, int languageCode)
{
    const QString text = QStringLiteral("<zvPROJECT\r\n"
                                        "    name=\"zvuser\"\r\n"
                                        "    language=\"%1\"\r\n"
                                        "    poi=\"zvuser.poi\"\r\n"
                                        "    >\r\n"
                                        "\r\n"
                                        "</zvPROJECT>\r\n")
                             .arg(languageName(languageCode));
    // Each 16-bit unit goes out low byte first behind the mark; '<' (0x003C) becomes 3C 00.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar unit : text) {
        bytes.append(static_cast<char>(unit.unicode() & 0xFF));
        bytes.append(static_cast<char>(unit.unicode() >> 8));
    }
    // The temporary file is dropped unless committed, so a short write leaves the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

std::optional<ProjectDescription_S> ReadProjectDescription(const QString &path, QString *log)
{
    zuXParser_C reader(kDescriptionTable);
    const bool parsed = reader.parseFile(path);
    if (log)
        *log = reader.log();
    const zuXmlElement_C *root = reader.root();
    // The log is copied out before this check, so a caller sees the parser's messages on failure
    // too.
    if (!parsed || !root || root->name() != "zvPROJECT")
        return std::nullopt;

    ProjectDescription_S description;
    bool hasName = false;
    bool hasPoi = false;
    for (const zuXmlAttribute_C &attribute : root->attributes()) {
        if (attribute.name() == "name") {
            description.name = fromUtf8(attribute.value());
            hasName = true;
        } else if (attribute.name() == "poi") {
            description.poi = fromUtf8(attribute.value());
            hasPoi = true;
        } else if (attribute.name() == "language") {
            // An unknown language name refuses the whole description rather than falling back as
            // the writer does.
            const std::optional<int> code = languageCode(attribute.value());
            if (!code)
                return std::nullopt;
            description.language = *code;
        } else {
            return std::nullopt;
        }
    }
    // A missing language is accepted and leaves the member as ProjectDescription_S sets it; name
    // and poi are required.
    if (!hasName || !hasPoi)
        return std::nullopt;
    return description;
}

} // namespace pictrail
