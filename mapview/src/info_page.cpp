/*
 * Builds the read-only HTML page shown for a place mark or a track. `forObject` picks the stylizer
 * by the object's type, and `pageText` writes the head (title and style sheet link), the
 * subclass's body and the end, in that order. Each body's rows are a position or distance row, the
 * category row, then the field rows of the category and its ancestors; rows of "_Note" fields are
 * held in `m_notes` and appended after all the others. `WriteObjInfoTempFile` saves a page into
 * one of five rotating files, and `InfoPopupSize` sizes the popup from the page's length.
 */
#include "mapview/info_page.h"

#include "mapview/page_text.h"

#include "core/app_folders.h"
#include "core/coord_text.h"
#include "core/ui_text.h"
#include "core/units.h"
#include "icons/icon_pools.h"
#include "project/project_mgr.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStringConverter>
#include <QTextStream>
#include <QUrl>

namespace pictrail {

namespace {

// The rating, yes/no and "None" words are compared with stored field values as well as shown, so
// their registered English texts decide which stored values match.
enum InfoPageTextId : int {
    kInfoTextLatitude = 241,
    kInfoTextLongitude = 242,
    kInfoTextExcellent = 5000,
    kInfoTextVeryGood = 5001,
    kInfoTextGood = 5002,
    kInfoTextFair = 5003,
    kInfoTextPoor = 5004,
    kInfoTextNone = 5005,
    kInfoTextYes = 5006,
    kInfoTextNo = 5007,
    kInfoTextVeryExpensive = 5008,
    kInfoTextExpensive = 5009,
    kInfoTextModerate = 5010,
    kInfoTextCheap = 5011,
    kInfoTextVeryCheap = 5012,
    kInfoTextDistance = 96500,
};

// Handed to RegisterUiTexts by RegisterInfoPageTexts; UiText lookups of these ids in this file
// rely on that registration.
constexpr UiTextEntry_S kInfoPageTexts[] = {
    {kInfoTextLatitude, "Latitude:"},
    {kInfoTextLongitude, "Longitude:"},
    {kInfoTextExcellent, "Excellent"},
    {kInfoTextVeryGood, "Very Good"},
    {kInfoTextGood, "Good"},
    {kInfoTextFair, "Fair"},
    {kInfoTextPoor, "Poor"},
    {kInfoTextNone, "None"},
    {kInfoTextYes, "Yes"},
    {kInfoTextNo, "No"},
    {kInfoTextVeryExpensive, "Very Expensive"},
    {kInfoTextExpensive, "Expensive"},
    {kInfoTextModerate, "Moderate"},
    // The blank belongs to the text: values stored with it must still match.
    {kInfoTextCheap, "Cheap "},
    {kInfoTextVeryCheap, "Very Cheap"},
    {kInfoTextDistance, "Distance:"},
};

// Data types of category fields, as far as the page tells them apart.
enum FieldType : int {
    // Values of a field definition's fObjType; types 1 to 8 other than 3 are treated as plain text
    // by isTextField.
    kFieldYesNo = 3,
    kFieldRating = 9,
    kFieldLink = 10,
    kFieldAttachment = 11,
    kFieldNote = 12,
    kFieldPicture = 15,
    kFieldPriceRating = 16,
};

// For example, type 2 shows its value as text, while type 3 goes to the yes/no branch and type 9
// to the rating branch.
bool isTextField(int type)
{
    return (type >= 1 && type <= 8) && type != kFieldYesNo;
}

// Pictures this wide or wider are shown small, linked to the full picture.
constexpr int kSmallPictureWidth = 300;
// Categories nest; a damaged database could make them nest in a circle.
constexpr int kMaxCategoryDepth = 64;
// The temporary page files are numbered 0 to 4, so at most five exist at once.
constexpr int kTempFileCount = 5;
// Pages longer than this get the large popup.
constexpr qsizetype kSmallPageLength = 500;

QString fileUrl(const QString &path)
{
    return HtmlText(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

// Dropping a trailing CR makes CR LF text give the same lines as LF text: "a\r\nb" gives "a" and
// "b".
QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

// Each line is escaped on its own, so the "<br />" separators are the only markup in the result.
QString joinedLines(const QStringList &lines)
{
    QStringList escaped;
    for (const QString &line : lines)
        escaped << HtmlText(line);
    return escaped.join(QStringLiteral("<br />"));
}

// Several lines start on a line of their own, below the label.
QString multiLineText(const QString &text)
{
    const QStringList lines = linesOf(text);
    // A single line stays beside its label; "a\nb" becomes "<br />a<br />b", starting below the
    // label.
    return (lines.size() > 1 ? QStringLiteral("<br />") : QString()) + joinedLines(lines);
}

// The field or category name is escaped, then followed by two non-breaking spaces before the
// value.
QString label(const QString &name)
{
    return QStringLiteral("<span class=GoldLabel>%1</span>&nbsp;&nbsp;").arg(HtmlText(name));
}

// Wraps markup that the caller has already escaped; nothing is escaped here.
QString contents(const QString &markup)
{
    return QStringLiteral("<span class=ContentsColor>%1</span>").arg(markup);
}

// A stored rating matches a step either by its registered word or by its digit.
struct RatingStep_S {
    int textId;
    const char *digit;
};

// Best first: the picture number counts down from 5.
constexpr RatingStep_S kRatings[] = {{kInfoTextExcellent, "5"},
                                     {kInfoTextVeryGood, "4"},
                                     {kInfoTextGood, "3"},
                                     {kInfoTextFair, "2"},
                                     {kInfoTextPoor, "1"}};
// Same scheme as kRatings: "Very Expensive" or "5" gives five, "Very Cheap" or "1" gives one.
constexpr RatingStep_S kPriceRatings[] = {{kInfoTextVeryExpensive, "5"},
                                          {kInfoTextExpensive, "4"},
                                          {kInfoTextModerate, "3"},
                                          {kInfoTextCheap, "2"},
                                          {kInfoTextVeryCheap, "1"}};

// Takes the first step whose word or digit equals the value and counts 5 minus its index: "Good"
// or "3" sits at index 2, giving "Rating_3.png". A value matching no step leaves 0, giving
// "<prefix>_0.png".
QString ratingPicture(const QString &value, const RatingStep_S (&steps)[5], const char *prefix)
{
    int stars = 0;
    for (int i = 0; i < 5 && stars == 0; ++i) {
        if (value == UiText(steps[i].textId) || value == QLatin1String(steps[i].digit))
            stars = 5 - i;
    }
    return QStringLiteral("%1_%2.png").arg(QLatin1String(prefix)).arg(stars);
}

// An unrated value skips the rating branch; no later branch matches a rating type, so the field
// gets a row with no label or content.
bool isUnrated(const QString &value)
{
    return value == UiText(kInfoTextNone) || value == QLatin1String("0");
}

bool hasLinkScheme(const QString &value)
{
    for (const char *scheme : {"http://", "https://", "ftp://", "file://"}) {
        if (value.startsWith(QLatin1String(scheme)))
            return true;
    }
    return false;
}

// The suffix test is case-sensitive, so "song.MP3" gets an ordinary file link instead of the play
// button.
bool isSoundFile(const QString &name)
{
    return name.endsWith(QLatin1String(".mp3")) || name.endsWith(QLatin1String(".wav")) ||
           name.endsWith(QLatin1String(".wma"));
}

// Formats the coordinate in the display format of the given unit and escapes the result for the
// page.
QString coordinate(double value, int kind, int latLongUnit)
{
    CoordText text;
    text.kind = kind;
    text.value = value;
    text.format(CoordDisplayFormat(latLongUnit).c_str());
    return HtmlText(QString::fromStdString(text.text));
}

// Shipped "Res" pictures used when a category has no icon: the first for place marks, the second
// for tracks.
const char *const kPlaceMarkPicture = "Generic_Type.png";
const char *const kRoutePicture = "Route_Type.png";

// The next of the temporary page files; the pages are written on the user-interface thread only.
int g_nextTempFile = 0;

} // namespace

// The attachment lambda captures `projects` by reference, so the ProjectMgr must outlive the
// returned sources and any stylizer holding them.
InfoPageSources_S InfoPageSourcesOf(ProjectMgr &projects)
{
    InfoPageSources_S sources;
    sources.store = projects.store();
    sources.dataFolder = ShippedDataDir();
    sources.icons = &projects.systemIcons();
    sources.attachmentPath = [&projects](const QString &name) { return projects.attachmentPath(name); };
    return sources;
}

// ---- the base ----

CObjInfoStylize::CObjInfoStylize(InfoPageSources_S sources, const char *defaultCategoryPicture)
    : m_sources(std::move(sources)), m_defaultCategoryPicture(defaultCategoryPicture)
{
}

// A null object or a sources struct without a store gives no stylizer; the static casts depend on
// typeId matching the object's real class.
std::unique_ptr<CObjInfoStylize> CObjInfoStylize::forObject(ObjHeader *object, InfoPageSources_S sources)
{
    if (object == nullptr || sources.store == nullptr)
        return nullptr;
    if (object->typeId == kPOI)
        return std::make_unique<CPoiInfoStylize>(*static_cast<POI *>(object), std::move(sources));
    if (object->typeId == kLine)
        return std::make_unique<CRouteInfoStylize>(*static_cast<Line *>(object), std::move(sources));
    return nullptr;
}

// Builds a fresh page on each call; the note rows are reset inside writeRows, so calling this
// twice does not repeat them.
QString CObjInfoStylize::pageText()
{
    QString page;
    writeHead(page);
    writeBody(page);
    writeEnd(page);
    return page;
}

// The title and the style link come from virtual methods, so subclasses can change them without
// rewriting the head.
void CObjInfoStylize::writeHead(QString &page)
{
    page += QStringLiteral("<html>\n<head>\n");
    page += title();
    page += styleLink();
    page += QStringLiteral("</head>\n");
}

void CObjInfoStylize::writeEnd(QString &page)
{
    page += QStringLiteral("</html>\n");
}

QString CObjInfoStylize::styleLink() const
{
    return QStringLiteral("<link rel=\"stylesheet\" href=\"%1\" type=\"text/css\">\n")
        .arg(fileUrl(QDir(m_sources.dataFolder).filePath(QStringLiteral("POI_Info.css"))));
}

QString CObjInfoStylize::resourceUrl(const QString &fileName) const
{
    return fileUrl(QDir(m_sources.dataFolder).filePath(QStringLiteral("Res/") + fileName));
}

// Falls back to the shipped picture when there is no category, no icon pool, an empty icon name,
// or a pool that returns no file for the name.
QString CObjInfoStylize::categoryIconUrl(const TypeD *category, const char *defaultPicture) const
{
    const QString icon = category != nullptr ? category->fIcon.str() : QString();
    const QString file = m_sources.icons != nullptr && !icon.isEmpty() ? m_sources.icons->fileOf(icon) : QString();
    return file.isEmpty() ? resourceUrl(QLatin1String(defaultPicture)) : fileUrl(file);
}

// The category name shows only as the picture's alt text; without a category the row still shows
// the default picture, with an empty description.
void CObjInfoStylize::writeCategoryRow(QString &page, const TypeD *category)
{
    const QString name = category != nullptr ? category->fName.str() : QString();
    // A category's description is its memo.
    const QString description = category != nullptr ? m_sources.store->memoOf(category) : QString();
    page += QStringLiteral("<tr><td>");
    page += QStringLiteral("<SPAN class=BodyText>");
    page += QStringLiteral("<img src=\"%1\" alt=\"%2\">&nbsp;")
                .arg(categoryIconUrl(category, m_defaultCategoryPicture), HtmlText(name));
    page += QStringLiteral("<span class=TypeName>");
    page += multiLineText(description);
    page += QStringLiteral("</span>");
    page += QStringLiteral("</span></td></tr>");
}

// Walks from the category up through fParentID, inserting each at the front so the topmost
// ancestor comes first. The walk ends at parent id 0, at a parent the store cannot find, or after
// 64 categories, which bounds a circular chain. Fields with no value on the object write no row.
void CObjInfoStylize::writeFieldRows(QString &page, const ObjHeader &object, const TypeD *category)
{
    std::vector<const TypeD *> lineage;
    for (const TypeD *c = category; c != nullptr && static_cast<int>(lineage.size()) < kMaxCategoryDepth;
         c = c->fParentID != 0 ? m_sources.store->find<TypeD>(c->fParentID) : nullptr)
        lineage.insert(lineage.begin(), c);
    for (const TypeD *c : lineage) {
        for (const ValD *field : m_sources.store->propertyDefinitions(c)) {
            if (const Val *value = m_sources.store->propertyValue(&object, field))
                writeFieldRow(page, *field, *value);
        }
    }
}

// The branch order matters: a rating or link field whose condition fails matches no later branch
// and gets an empty row. A note field named "_Note" is held in m_notes, so it appears after every
// other row of the page.
void CObjInfoStylize::writeFieldRow(QString &page, const ValD &field, const Val &value)
{
    const QString &text = value.fValue.str();
    const QString &name = field.fName.str();
    const int type = field.fObjType;
    const bool isNote = type == kFieldNote && name == QLatin1String("_Note");
    QString row = QStringLiteral("<tr><td><SPAN class=BodyText>");
    QString captionRow;
    if (isTextField(type)) {
        row += label(name) + contents(HtmlText(text));
    } else if (type == kFieldYesNo) {
        // Only the stored value "1" reads as Yes; any other value, including empty, reads as No.
        row += label(name) + contents(HtmlText(UiText(text == QLatin1String("1") ? kInfoTextYes : kInfoTextNo)));
    } else if ((type == kFieldRating || type == kFieldPriceRating) && !isUnrated(text)) {
        const QString picture = type == kFieldRating ? ratingPicture(text, kRatings, "Rating")
                                                     : ratingPicture(text, kPriceRatings, "PriceRating");
        row += label(name) + contents(QStringLiteral("<img src=\"%1\"\">\n").arg(resourceUrl(picture)));
    } else if (type == kFieldLink && !text.isEmpty()) {
        const QString target = hasLinkScheme(text) ? text : QStringLiteral("http://") + text;
        row +=
            label(name) + contents(QStringLiteral("<a href=\"%1\"\"> %2 </a>").arg(HtmlText(target), HtmlText(text)));
    } else if (type == kFieldAttachment) {
        // With no lookup function, or an attachment the lookup does not know, the file name is
        // shown as plain text.
        const QString path = m_sources.attachmentPath ? m_sources.attachmentPath(text) : QString();
        if (path.isEmpty()) {
            // An attachment the project does not list has nothing to link to.
            row += label(name) + contents(HtmlText(text));
        } else if (isSoundFile(text)) {
            row += QStringLiteral("<div align=\"center\"> <a href=\"%1\">").arg(fileUrl(path));
            row += QStringLiteral("<img src=\"%1\" alt=\"%2\">")
                       .arg(resourceUrl(QStringLiteral("play.png")), HtmlText(name));
            row += QStringLiteral("<br />%1</a></div>").arg(HtmlText(text));
        } else {
            row += label(name) + contents(QStringLiteral("<a href=\"%1\">%2</a>").arg(fileUrl(path), HtmlText(text)));
        }
    } else if (isNote) {
        // The link carries the value's id, so the address names this exact note value.
        row += QStringLiteral("<a href=\"addnote://%1\">").arg(value.fID);
        row += QStringLiteral("<img src=\"%1\">").arg(resourceUrl(QStringLiteral("note.png")));
        row += QStringLiteral("</a>&nbsp;&nbsp;");
        row += contents(joinedLines(linesOf(text)));
    } else if (type == kFieldNote) {
        row += label(name) + contents(multiLineText(text));
    } else if (type == kFieldPicture) {
        // The picture's file name on the first line, its caption on the lines after.
        const qsizetype lineBreak = text.indexOf(u'\n');
        // With no line break indexOf gives -1 and left(-1) returns the whole text, so the caption
        // is empty; "a.jpg\nView" gives file "a.jpg" and caption "View".
        const QString fileName = text.left(lineBreak).trimmed();
        const QString caption = lineBreak >= 0 ? text.mid(lineBreak + 1).trimmed() : QString();
        const QString path = m_sources.attachmentPath ? m_sources.attachmentPath(fileName) : QString();
        // An unknown attachment or an unreadable file gives an invalid size, so no picture is
        // written, though the caption row still is.
        const QSize size = path.isEmpty() ? QSize() : QImageReader(path).size();
        if (size.isValid()) {
            const QString url = fileUrl(path);
            // A picture under 300 pixels wide is shown as is; a wider one gets the "small" class
            // and links to the full picture.
            if (size.width() < kSmallPictureWidth)
                row += QStringLiteral("<img src=\"%1\" alt=\"%2\" class=\"normal\">").arg(url, HtmlText(name));
            else
                row += QStringLiteral("<a href=\"%1\"><img src=\"%1\" alt=\"%2\" class=\"small\"></a>")
                           .arg(url, HtmlText(name));
        }
        // The caption goes in its own row directly after the picture's row.
        if (!caption.isEmpty())
            captionRow = QStringLiteral("<tr><td>") + label(name) + contents(multiLineText(caption)) +
                         QStringLiteral("</span></td></tr>");
    }
    row += QStringLiteral("</span></td></tr>");
    // Note rows are only collected here; writeRows appends m_notes after the category's other
    // rows.
    if (isNote)
        m_notes += row;
    else
        page += row + captionRow;
}

// ---- place marks ----

CPoiInfoStylize::CPoiInfoStylize(POI &placeMark, InfoPageSources_S sources)
    : CObjInfoStylize(std::move(sources), kPlaceMarkPicture), m_placeMark(placeMark),
      m_latLongUnit(CurrentLatLongUnit())
{
}

QString CPoiInfoStylize::title() const
{
    return QStringLiteral("<title>POI Info</title>\n");
}

void CPoiInfoStylize::writeBody(QString &page)
{
    page += QStringLiteral("<body>\n");
    page += QStringLiteral("<span class=POIHdr>%1</span>\n").arg(HtmlText(m_placeMark.fName.str()));
    page += QStringLiteral("<table width=100% border=0 cellspacing=6 cellpadding=0>\n");
    writeRows(page);
    page += QStringLiteral("</table>");
    page += QStringLiteral("</body>\n");
}

void CPoiInfoStylize::writeRows(QString &page)
{
    // The latitude and longitude row is written only when the place mark has a position.
    if (GeoPos_S{m_placeMark.fRealLong, m_placeMark.fRealLati, 0.0}.hasPosition()) {
        page += QStringLiteral("<tr><td>");
        page += QStringLiteral("<span class=GoldLabel>%1&nbsp;&nbsp;</span> <span class=ContentsColor>%2</span>")
                    .arg(HtmlText(UiText(kInfoTextLatitude)),
                         coordinate(m_placeMark.fRealLati, CoordText::Latitude, m_latLongUnit));
        page += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
        page += QStringLiteral("<span class=GoldLabel>%1&nbsp;&nbsp;</span> <span class=ContentsColor>%2</span>")
                    .arg(HtmlText(UiText(kInfoTextLongitude)),
                         coordinate(m_placeMark.fRealLong, CoordText::Longitude, m_latLongUnit));
        page += QStringLiteral("</td></tr>");
    }
    // Cleared before the field rows so notes left from an earlier page are not appended again.
    m_notes.clear();
    const TypeD *category = m_sources.store->find<TypeD>(m_placeMark.fTypeID);
    writeCategoryRow(page, category);
    writeFieldRows(page, m_placeMark, category);
    page += m_notes;
}

// ---- tracks ----

CRouteInfoStylize::CRouteInfoStylize(Line &line, InfoPageSources_S sources)
    : CObjInfoStylize(std::move(sources), kRoutePicture), m_line(line), m_unitSystem(CurrentDistanceUnit())
{
}

QString CRouteInfoStylize::title() const
{
    return QStringLiteral("<title>Route Info</title>\n");
}

void CRouteInfoStylize::writeBody(QString &page)
{
    page += QStringLiteral("<body>\n");
    page += QStringLiteral("<span class=RouteHdr>%1</span>\n").arg(HtmlText(m_line.fName.str()));
    page += QStringLiteral("<table width=100% border=0 cellspacing=6 cellpadding=0>\n");
    writeRows(page);
    page += QStringLiteral("</table>");
    page += QStringLiteral("</body>\n");
}

void CRouteInfoStylize::writeRows(QString &page)
{
    // A length of zero or less writes no distance row; the length is in kilometres and is
    // converted to the user's unit system.
    const double km = m_sources.store->lineLength(&m_line);
    if (km > 0.0) {
        const UnitText_S distance = DistanceText(km, m_unitSystem);
        page += QStringLiteral("<tr><td>");
        page += QStringLiteral("<span class=GoldLabel>%1&nbsp;&nbsp;</span> <span class=ContentsColor>%2 %3</span>")
                    .arg(HtmlText(UiText(kInfoTextDistance)), HtmlText(QString::fromStdString(distance.number)),
                         HtmlText(QString::fromStdString(distance.unit)));
        page += QStringLiteral("</td></tr>");
    }
    m_notes.clear();
    const TypeD *category = m_sources.store->find<TypeD>(m_line.fTypeID);
    writeCategoryRow(page, category);
    writeFieldRows(page, m_line, category);
    writeViaPointRow(page);
    page += m_notes;
}

// Via points whose place mark cannot be found are skipped. The arrow separator goes only between
// entries, and with no entries no row is written.
void CRouteInfoStylize::writeViaPointRow(QString &page)
{
    QString entries;
    bool first = true;
    for (const VP *viaPoint : m_sources.store->queryViaPoints(m_line.fID, 0)) {
        const POI *placeMark = m_sources.store->placeMarkOf(viaPoint);
        if (placeMark == nullptr)
            continue;
        if (!first)
            entries += QStringLiteral("<span class=ArrowText> ?</span><br>");
        first = false;
        const TypeD *category = m_sources.store->find<TypeD>(placeMark->fTypeID);
        entries += QStringLiteral("<img src=\"%1\" alt=\"%2\">&nbsp;")
                       .arg(categoryIconUrl(category, kPlaceMarkPicture),
                            HtmlText(category != nullptr ? category->fName.str() : QString()));
        entries += QStringLiteral("<span class=PoiAssociation>%1</span>").arg(HtmlText(placeMark->fName.str()));
    }
    if (!first)
        page += QStringLiteral("<tr><td>") + entries + QStringLiteral("</td></tr>");
}

// ---- files and sizes ----

QString WriteObjInfoTempFile(const QString &folder, const QString &pageText)
{
    // The counter wraps from 4 to 0, so the sixth page overwrites file 0; a returned path keeps
    // its page only until five more pages are written.
    const int number = g_nextTempFile;
    g_nextTempFile = (g_nextTempFile + 1) % kTempFileCount;
    const QString path = QDir(folder).filePath(QStringLiteral("ObjInfoTempFile%1.htm").arg(number));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    QTextStream out(&file);
    // Written as little-endian UTF-16 with a byte order mark, the encoding the header promises.
    out.setEncoding(QStringConverter::Utf16LE);
    out.setGenerateByteOrderMark(true);
    out << pageText;
    out.flush();
    // Both the stream's status and the file flush are checked; either failing returns an empty
    // path.
    if (out.status() != QTextStream::Ok || !file.flush())
        return {};
    return path;
}

QSize InfoPopupSize(const QString &pageText)
{
    // The length is counted in UTF-16 units of the whole markup: up to 500 gives 200 by 100,
    // anything longer 400 by 300.
    return pageText.size() <= kSmallPageLength ? QSize(200, 100) : QSize(400, 300);
}

void RegisterInfoPageTexts()
{
    // Has to run before any page is written, since the rating, yes/no and label texts are looked
    // up by id.
    RegisterUiTexts(kInfoPageTexts);
}

} // namespace pictrail
