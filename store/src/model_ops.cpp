// The model's relations: categories, styles, attributes, category properties, photo links
// and the delete cascades.

#include "store/obj_store.h"

#include "core/ui_text.h"

namespace pictrail {

namespace {

// Group lines nest; a damaged database could make them nest in a circle.
constexpr int kMaxGroupDepth = 64;

} // namespace

// Returns the first live top-level category (fParentID 0) of the matching classified kind, in
// query order. A new category is created only when none is found, so later calls reuse it. Any
// kind other than kPOI gets the route category, created with kLine.
TypeD *ObjStore::wellKnownCategory(int kind)
{
    if (!isOpen())
        return nullptr;
    TypeD *first = nullptr;
    for (ObjHeader *object : queryAll(kTypeD)) {
        auto *category = static_cast<TypeD *>(object);
        if (category->isLive() && category->fParentID == 0 && category->classifiedKind() == kind) {
            first = category;
            break;
        }
    }
    if (first != nullptr)
        return first;
    if (kind == kPOI)
        return createCategory(QString::fromLatin1(kPlaceMarkCategoryName), QString::fromLatin1(kPlaceMarkCategoryName),
                              kPOI);
    return createCategory(QString::fromLatin1(kRouteCategoryName), QString::fromLatin1(kRouteIconName), kLine);
}

TypeD *ObjStore::placeMarkCategory()
{
    return wellKnownCategory(kPOI);
}

TypeD *ObjStore::lineCategory()
{
    return wellKnownCategory(kLine);
}

// ---- styles ----

VStyle *ObjStore::styleOf(const ObjHeader *object)
{
    if (!usable(object))
        return nullptr;
    // If several style links start at the object, only the first is followed.
    const std::vector<LinkObj *> links = linksFrom(kVSTag, refOf(*object));
    return links.empty() ? nullptr : find<VStyle>(links.front()->fEndID);
}

void ObjStore::detachStyle(VStyle *style, const ObjHeader *owner)
{
    if (!usable(style))
        return;
    // With a null owner, every link to the style is removed; otherwise only the link from that
    // owner. The style itself is deleted only once no link points to it, so a shared style
    // survives until its last user lets go.
    for (LinkObj *link : linksTo(kVSTag, refOf(*style))) {
        if (owner == nullptr || link->start() == refOf(*owner))
            deleteObject(link);
    }
    if (style->isLive() && linksTo(kVSTag, refOf(*style)).empty())
        deleteObject(style);
}

VStyle *ObjStore::makeStyleFor(const ObjHeader *owner)
{
    if (!isOpen() || (owner != nullptr && !usable(owner)))
        return nullptr;
    if (owner != nullptr) {
        const std::vector<LinkObj *> links = linksFrom(kVSTag, refOf(*owner));
        if (!links.empty()) {
            auto *previous = find<VStyle>(links.front()->fEndID);
            // A link to a missing or dead style is cleared by deleting every link to that id
            // directly. A live previous style is detached from this owner only, and it is deleted
            // only if no one else links to it.
            if (previous == nullptr || !previous->isLive()) {
                for (LinkObj *link : linksTo(kVSTag, {kVStyle, links.front()->fEndID}))
                    deleteObject(link);
            } else {
                detachStyle(previous, owner);
            }
        }
    }
    // For example, an owner with id 12 in table <table> gets the name "<table>_12"; without an
    // owner, the style is named "system" and is not linked.
    const QString name = owner != nullptr
                             ? QStringLiteral("%1_%2").arg(QLatin1String(TableNameOf(owner->typeId))).arg(owner->fID)
                             : QStringLiteral("system");
    VStyle *style = createVStyle(name, owner != nullptr ? owner->typeId : 0);
    if (style == nullptr)
        return nullptr;
    if (owner != nullptr && createLink(kVSTag, owner, style) == nullptr)
        return nullptr;
    return style;
}

// ---- attributes ----

template <class Prop>
Prop *ObjStore::attribute(int typeId, const ObjHeader *owner, const QString &name)
{
    if (!usable(owner))
        return nullptr;
    // Names are compared as interned text, so the name is interned once before the owner's rows of
    // this type are scanned; the first match wins.
    const InternedText wanted = intern(name);
    for (ObjHeader *object : queryAttributes(typeId, refOf(*owner))) {
        auto *row = static_cast<Prop *>(object);
        if (row->fName == wanted)
            return row;
    }
    return nullptr;
}

PropText *ObjStore::textAttribute(const ObjHeader *owner, const QString &name)
{
    return attribute<PropText>(kPropText, owner, name);
}

PropInt *ObjStore::intAttribute(const ObjHeader *owner, const QString &name)
{
    return attribute<PropInt>(kPropInt, owner, name);
}

bool ObjStore::setTextAttribute(const ObjHeader *owner, const QString &name, const QString &text)
{
    if (!usable(owner))
        return false;
    // An existing row is updated in place, so no second row of the same name is added.
    if (PropText *row = textAttribute(owner, name)) {
        setText(row, &PropText::fValue, text);
        return true;
    }
    return createPropText(owner, name, text) != nullptr;
}

bool ObjStore::setIntAttribute(const ObjHeader *owner, const QString &name, std::int32_t value)
{
    if (!usable(owner))
        return false;
    if (PropInt *row = intAttribute(owner, name)) {
        setField(row, &PropInt::fValue, value);
        return true;
    }
    return createPropInt(owner, name, value) != nullptr;
}

QString ObjStore::memoOf(const ObjHeader *object)
{
    const PropText *memo = textAttribute(object, QString::fromLatin1(kMemoAttribute));
    return memo != nullptr ? memo->fValue.str() : QString();
}

bool ObjStore::setMemo(const ObjHeader *object, const QString &text)
{
    return setTextAttribute(object, QString::fromLatin1(kMemoAttribute), text);
}

std::optional<std::pair<QString, QString>> ObjStore::flickrPhotoOf(const FileD *photo)
{
    const PropText *id = textAttribute(photo, QString::fromLatin1(kFlickrIdAttribute));
    if (id == nullptr)
        return std::nullopt;
    const PropText *source = textAttribute(photo, QString::fromLatin1(kFlickrSourceAttribute));
    return std::make_pair(id->fValue.str(), source != nullptr ? source->fValue.str() : QString());
}

bool ObjStore::setFlickrPhoto(const FileD *photo, const QString &id, const QString &source)
{
    // Both setters run even if the first one fails; the result is true only when both values were
    // stored.
    const bool idSet = setTextAttribute(photo, QString::fromLatin1(kFlickrIdAttribute), id);
    const bool sourceSet = setTextAttribute(photo, QString::fromLatin1(kFlickrSourceAttribute), source);
    return idSet && sourceSet;
}

std::optional<TimeTicks> ObjStore::trackStartTime(const Line *track)
{
    const PropInt *high = intAttribute(track, QString::fromLatin1(kStartTimeHighAttribute));
    const PropInt *low = intAttribute(track, QString::fromLatin1(kStartTimeLowAttribute));
    if (high == nullptr || low == nullptr)
        return std::nullopt;
    // Both 32-bit halves must exist. Each is reinterpreted as unsigned before the halves are
    // joined, so a half stored as a negative int keeps its bits.
    return ticksFromHalves(static_cast<std::uint32_t>(high->fValue), static_cast<std::uint32_t>(low->fValue));
}

bool ObjStore::setTrackStartTime(const Line *track, TimeTicks start)
{
    // The halves are cast to int32 for storage; the bit pattern is kept and is restored by the
    // unsigned casts in trackStartTime.
    const bool highSet = setIntAttribute(track, QString::fromLatin1(kStartTimeHighAttribute),
                                         static_cast<std::int32_t>(ticksHigh(start)));
    const bool lowSet =
        setIntAttribute(track, QString::fromLatin1(kStartTimeLowAttribute), static_cast<std::int32_t>(ticksLow(start)));
    return highSet && lowSet;
}

// ---- category properties ----

std::vector<ValD *> ObjStore::propertyDefinitions(const TypeD *category)
{
    std::vector<ValD *> definitions;
    if (!usable(category))
        return definitions;
    // The list is a chain of ids: stop at a repeat so a damaged chain cannot loop.
    const std::int32_t limit = slotCount(kValD);
    // The walk is bounded by slotCount(kValD) entries. With 5 slots, a chain that loops back
    // yields at most 5 entries, repeats included, and then stops.
    for (ValD *definition = find<ValD>(category->fValID);
         definition != nullptr && static_cast<std::int32_t>(definitions.size()) < limit;
         definition = find<ValD>(definition->fNextID))
        definitions.push_back(definition);
    return definitions;
}

ValD *ObjStore::appendPropertyDefinition(TypeD *category, const QString &name)
{
    if (!usable(category))
        return nullptr;
    const std::vector<ValD *> definitions = propertyDefinitions(category);
    // The new definition is chained after the current last one. In an empty chain it becomes the
    // head, which means storing its id in the category's fValID.
    ValD *last = definitions.empty() ? nullptr : definitions.back();
    ValD *definition = createValD(name, category, last, 0);
    if (definition != nullptr && last == nullptr)
        setField(category, &TypeD::fValID, definition->fID);
    return definition;
}

Val *ObjStore::propertyValue(const ObjHeader *object, const ValD *definition)
{
    if (!usable(object) || !usable(definition))
        return nullptr;
    // A property value is a kVal link from the object to the definition; if there are several, the
    // first is returned.
    const std::vector<LinkObj *> values = linksFrom(kVal, refOf(*object), refOf(*definition));
    return values.empty() ? nullptr : static_cast<Val *>(values.front());
}

std::vector<Val *> ObjStore::valuesOf(const ValD *definition)
{
    std::vector<Val *> values;
    if (!usable(definition))
        return values;
    for (LinkObj *link : linksTo(kVal, refOf(*definition)))
        values.push_back(static_cast<Val *>(link));
    return values;
}

ValD *ObjStore::findDefinition(const TypeD *category, const InternedText &name)
{
    for (ValD *definition : propertyDefinitions(category)) {
        if (definition->fName == name)
            return definition;
    }
    return nullptr;
}

bool ObjStore::setDescription(POI *placeMark, const QString &text)
{
    if (!usable(placeMark))
        return false;
    TypeD *category = find<TypeD>(placeMark->fTypeID);
    if (category == nullptr)
        return false;
    const InternedText propertyName = intern(UiText(kTextDescription));
    // Returns false without writing when the stored description already equals the text, so false
    // means "no change" as well as failure.
    if (ValD *definition = findDefinition(category, propertyName)) {
        const Val *value = propertyValue(placeMark, definition);
        if (value != nullptr && value->fValue.str() == text)
            return false;
    }
    // An empty text returns false and leaves any stored value untouched.
    if (text.isEmpty())
        return false;
    ValD *definition = findDefinition(category, propertyName);
    // If the category has no definition of that name yet, one is appended to its chain, and every
    // place mark of that category shares it.
    if (definition == nullptr)
        definition = appendPropertyDefinition(category, propertyName.str());
    if (definition == nullptr)
        return false;
    Val *value = propertyValue(placeMark, definition);
    if (value == nullptr) {
        value = createVal(placeMark, definition, text);
        return value != nullptr;
    }
    setText(value, &Val::fValue, text);
    return true;
}

QString ObjStore::descriptionOf(const POI *placeMark)
{
    if (!usable(placeMark))
        return {};
    const TypeD *category = find<TypeD>(placeMark->fTypeID);
    if (category == nullptr)
        return {};
    const InternedText propertyName = intern(UiText(kTextDescription));
    QString description;
    // With several definitions of that name, the last one with a value wins.
    for (ValD *definition : propertyDefinitions(category)) {
        if (definition->fName == propertyName) {
            if (const Val *value = propertyValue(placeMark, definition))
                description = value->fValue.str();
        }
    }
    return description;
}

// ---- photos ----

bool ObjStore::attachPhoto(FileD *photo, POI *placeMark)
{
    if (!usable(photo) || !usable(placeMark))
        return false;
    // Every photo link to the photo is removed first, so attaching it to one place mark moves it
    // away from any other.
    detachPhoto(photo);
    return createLink(kFTag, placeMark, photo) != nullptr;
}

void ObjStore::detachPhoto(FileD *photo)
{
    if (!usable(photo))
        return;
    for (LinkObj *link : linksTo(kFTag, refOf(*photo)))
        deleteObject(link);
}

std::vector<POI *> ObjStore::placeMarksOf(const FileD *photo)
{
    std::vector<POI *> placeMarks;
    if (!usable(photo))
        return placeMarks;
    for (LinkObj *link : linksTo(kFTag, refOf(*photo))) {
        // Only links that start at a place mark count; links from other object kinds are skipped,
        // as are ids that can no longer be found.
        if (link->fStartType == kPOI) {
            if (POI *placeMark = find<POI>(link->fStartID))
                placeMarks.push_back(placeMark);
        }
    }
    return placeMarks;
}

std::vector<FileD *> ObjStore::photos()
{
    std::vector<FileD *> photos;
    for (FileD *file : liveObjects<FileD>(kFileD)) {
        if (file->fObjType == kPhotoFileType)
            photos.push_back(file);
    }
    return photos;
}

// ---- delete cascades ----

bool ObjStore::deleteLinksAt(int linkTypeId, ObjRef start)
{
    bool ok = true;
    for (LinkObj *link : linksFrom(linkTypeId, start))
        ok = deleteObject(link) && ok;
    return ok;
}

bool ObjStore::deletePlaceMark(POI *placeMark)
{
    if (!usable(placeMark) || !placeMark->isLive())
        return false;
    // Order of removal: the style link, then the value, kNTag and kFTag links from the mark, then
    // the via points referring to it, and only then the mark itself. The result reflects only that
    // final delete.
    if (VStyle *style = styleOf(placeMark))
        detachStyle(style, placeMark);
    const ObjRef ref = refOf(*placeMark);
    deleteLinksAt(kVal, ref);
    deleteLinksAt(kNTag, ref);
    deleteLinksAt(kFTag, ref);
    for (ObjHeader *object : queryReferencing(kVP, placeMark))
        deleteViaPoint(static_cast<VP *>(object));
    return deleteObject(placeMark);
}

bool ObjStore::deleteLine(Line *line)
{
    return deleteLineRecursive(line, 0);
}

bool ObjStore::deleteLineRecursive(Line *line, int depth)
{
    // depth guards against cycles in nested groups: past kMaxGroupDepth levels, the call returns
    // false without deleting anything.
    if (!usable(line) || !line->isLive() || depth > kMaxGroupDepth)
        return false;
    if (VStyle *style = styleOf(line))
        detachStyle(style, line);
    for (VP *viaPoint : queryViaPoints(line->fID, 0))
        deleteViaPoint(viaPoint);
    // The whole chain goes, so nothing is relinked on the way.
    for (WP *point : points(line)) {
        // Each point's GPS record, if it has one, is deleted together with the point.
        if (GPSLog *record = gpsRecordOf(point))
            deleteObject(record);
        deleteObject(point);
    }
    // Member lines are deleted recursively; the line itself is skipped should it appear among its
    // own members.
    for (Line *member : queryLines({line->fID, 0, false})) {
        if (member != line)
            deleteLineRecursive(member, depth + 1);
    }
    // The line's entry in m_shapes is erased by id before the line row is deleted.
    m_shapes.erase(line->fID);
    return deleteObject(line);
}

} // namespace pictrail
