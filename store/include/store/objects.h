#pragma once

#include "core/time_ticks.h"
#include "store/obj_kinds.h"

#include <QString>

#include <cstdint>

namespace pictrail {

// A text kept in a store's string pool: equal texts of one store share one instance, so
// comparing two of them is comparing addresses.
class InternedText {
public:
    InternedText() : m_text(&emptyText()) {}
    explicit InternedText(const QString *pooled) : m_text(pooled != nullptr ? pooled : &emptyText()) {}

    const QString &str() const { return *m_text; }
    bool isEmpty() const { return m_text->isEmpty(); }
    bool operator==(const InternedText &other) const { return m_text == other.m_text; }

    static const QString &emptyText();

private:
    const QString *m_text;
};

// What every object starts with, whatever its kind.
struct ObjHeader {
    std::uint8_t storeNo = 0;  // 1..254: the store it belongs to; 0 and 255: none
    std::uint8_t typeId = 0;   // TypeId
    std::uint8_t deleted = 0;  // persisted as fZero
    std::uint8_t userFlag = 0; // persisted as fUserFlag by TypeD and ValD
    std::int32_t fID = 0;

    bool isLive() const { return deleted == 0; }
};

// An object named across the model: (type id, object id) within one store.
struct ObjRef {
    std::uint8_t typeId = 0;
    std::int32_t id = 0;

    bool operator==(const ObjRef &) const = default;
};

inline ObjRef refOf(const ObjHeader &object)
{
    return {object.typeId, object.fID};
}

// The kinds' records. Field order is column order; the visit functions below walk the
// persisted fields in that order for the database layer.

struct TypeD : ObjHeader {
    InternedText fName;
    InternedText fIcon;
    std::int32_t fParentID = 0;
    std::int32_t fValID = 0;
    std::int32_t fOrder = 0;
    // fUserFlag is the header's user flag: low 7 bits the kind it classifies, bit 7 set for
    // categories the program made.
    std::int32_t fVStyleID = 0;

    int classifiedKind() const { return userFlag & 0x7F; }
};

// TagD and FileD share their table shape.
struct FileD : ObjHeader {
    InternedText fName;
    std::uint8_t fObjType = 0; // 5: a photo
    InternedText fDescription; // a photo's full path
    InternedText fUserText;
};
using TagD = FileD;

inline constexpr std::uint8_t kPhotoFileType = 5;

struct ValD : ObjHeader {
    InternedText fName;
    std::int32_t fParentID = 0;
    std::uint8_t fObjType = 0;
    std::int32_t fNextID = 0;
    std::int32_t fPrevID = 0;
    // fUserFlag is the header's user flag.
};

inline constexpr std::uint8_t kNotePropertyType = 12;

// NTag, FTag and VSTag: a link from an owner (start) to a target (end).
struct LinkObj : ObjHeader {
    std::uint8_t fStartType = 0;
    std::int32_t fStartID = 0;
    std::uint8_t fEndType = 0;
    std::int32_t fEndID = 0;

    ObjRef start() const { return {fStartType, fStartID}; }
    ObjRef end() const { return {fEndType, fEndID}; }
};
using NTag = LinkObj;
using FTag = LinkObj;
using VSTag = LinkObj;

struct Val : LinkObj {
    InternedText fValue;
};

struct CP : ObjHeader {
    std::int32_t fParentID = 0;
    std::int32_t fPosX = 0;
    std::int32_t fPosY = 0;
    double fLongitude = 0.0;
    double fLatitude = 0.0;
    InternedText fName;
};

struct POI : ObjHeader {
    InternedText fName;
    std::int32_t fTypeID = 0;
    std::int32_t fMapID = 0;
    std::int32_t fLongitude = 0; // pixel position on its map (the column is DOUBLE)
    std::int32_t fLatitude = 0;
    double fRealLong = 0.0;
    double fRealLati = 0.0;
    double fAltitude = 0.0;
};

struct WP : ObjHeader {
    std::int32_t fParentID = 0;
    std::int32_t fNextID = 0;
    std::int32_t fGPSLogID = 0;
    std::int32_t fMapID = 0;
    std::int32_t fPosX = 0;
    std::int32_t fPosY = 0;
    double fLongitude = 0.0;
    double fLatitude = 0.0;
    double fAltitude = 0.0;
    std::int32_t fOrder = 0;
    // Runtime only: -1..17, the coarsest zoom at which the point is still drawn.
    std::int8_t level = 0;
};

struct Line : ObjHeader {
    InternedText fName;
    std::int32_t fTypeID = 0;
    std::uint8_t fIsGroup = 0;
    std::int32_t fParentID = 0;
    std::int32_t fVPID = 0;
    std::int32_t fStartID = 0; // first via point
    std::int32_t fEndID = 0;   // last via point
    std::int32_t f1stWPID = 0;
    std::int32_t fLstWPID = 0;
    std::int32_t fMapID = 0;
};

struct Map : ObjHeader {
    InternedText fName;
    InternedText fFile;
    std::int32_t fParentID = 0;
    std::uint8_t fBeCal = 0;
    std::int32_t fOrder = 0;
    std::int32_t fMapLevel = 0;
    std::uint16_t fMapGSize = 0;
    std::int32_t fMapWidth = 0;
    std::int32_t fMapHeight = 0;
    std::uint8_t fMapGlobal = 0;
    double fMapLBLong = 0.0;
    double fMapLBLati = 0.0;
    double fMapLULong = 0.0;
    double fMapLULati = 0.0;
    double fMapRULong = 0.0;
    double fMapRULati = 0.0;
    double fMapRBLong = 0.0;
    double fMapRBLati = 0.0;
};

template <class Value>
struct PropObj : ObjHeader {
    InternedText fName;
    std::uint8_t fObjType = 0; // the owner's kind
    std::int32_t fObjID = 0;   // and id
    std::int32_t fUserFlag = 0;
    Value fValue{};

    ObjRef owner() const { return {fObjType, fObjID}; }
};
using PropInt = PropObj<std::int32_t>;
using PropDouble = PropObj<double>;
using PropText = PropObj<InternedText>;

struct VP : ObjHeader {
    InternedText fName;
    std::int32_t fTypeID = 0;
    std::int32_t fParentID = 0;
    std::int32_t fPOIID = 0;
    std::int32_t fWPID = 0;
    std::int32_t fVPID = 0; // next via point of the line
    std::int32_t fOrder = 0;
};

struct GPSLog : ObjHeader {
    std::int32_t fGPSTime1 = 0; // high 32 bits of the UTC TimeTicks
    std::int32_t fGPSTime2 = 0; // low 32 bits
    double fGPSSpeed = 0.0;     // km/h

    TimeTicks utc() const
    {
        return ticksFromHalves(static_cast<std::uint32_t>(fGPSTime1), static_cast<std::uint32_t>(fGPSTime2));
    }
    void setUtc(TimeTicks utc)
    {
        fGPSTime1 = static_cast<std::int32_t>(ticksHigh(utc));
        fGPSTime2 = static_cast<std::int32_t>(ticksLow(utc));
    }
};

struct VStyle : ObjHeader {
    InternedText fName;
    std::uint8_t fVSDefineType = 0;
    std::uint16_t fVSStyleType = 0;
    std::int32_t fVSPattern = 0;
    std::int32_t fVSWidth = 0;
    std::int32_t fVSHeight = 0;
    std::int32_t fVSFColor = 0; // 0x00BBGGRR in the low 24 bits
    std::int32_t fVSBColor = 0;
    std::int32_t fVSOColor = 0;
    std::int32_t fVSFontSize = 0;
    InternedText fVSFontName;
    InternedText fVSPatternName;
    InternedText fVSIconName;
};

// The persisted fields of each record after fID and fZero, in column order.
template <class V>
void visitFields(TypeD &o, V &&v)
{
    v(o.fName), v(o.fIcon), v(o.fParentID), v(o.fValID), v(o.fOrder), v(o.userFlag), v(o.fVStyleID);
}
template <class V>
void visitFields(FileD &o, V &&v)
{
    v(o.fName), v(o.fObjType), v(o.fDescription), v(o.fUserText);
}
template <class V>
void visitFields(ValD &o, V &&v)
{
    v(o.fName), v(o.fParentID), v(o.fObjType), v(o.fNextID), v(o.fPrevID), v(o.userFlag);
}
template <class V>
void visitFields(LinkObj &o, V &&v)
{
    v(o.fStartType), v(o.fStartID), v(o.fEndType), v(o.fEndID);
}
template <class V>
void visitFields(Val &o, V &&v)
{
    visitFields(static_cast<LinkObj &>(o), v);
    v(o.fValue);
}
template <class V>
void visitFields(CP &o, V &&v)
{
    v(o.fParentID), v(o.fPosX), v(o.fPosY), v(o.fLongitude), v(o.fLatitude), v(o.fName);
}
template <class V>
void visitFields(POI &o, V &&v)
{
    v(o.fName), v(o.fTypeID), v(o.fMapID), v(o.fLongitude), v(o.fLatitude), v(o.fRealLong), v(o.fRealLati),
        v(o.fAltitude);
}
template <class V>
void visitFields(WP &o, V &&v)
{
    v(o.fParentID), v(o.fNextID), v(o.fGPSLogID), v(o.fMapID), v(o.fPosX), v(o.fPosY), v(o.fLongitude), v(o.fLatitude),
        v(o.fAltitude), v(o.fOrder);
}
template <class V>
void visitFields(Line &o, V &&v)
{
    v(o.fName), v(o.fTypeID), v(o.fIsGroup), v(o.fParentID), v(o.fVPID), v(o.fStartID), v(o.fEndID), v(o.f1stWPID),
        v(o.fLstWPID), v(o.fMapID);
}
template <class V>
void visitFields(Map &o, V &&v)
{
    v(o.fName), v(o.fFile), v(o.fParentID), v(o.fBeCal), v(o.fOrder), v(o.fMapLevel), v(o.fMapGSize), v(o.fMapWidth),
        v(o.fMapHeight), v(o.fMapGlobal), v(o.fMapLBLong), v(o.fMapLBLati), v(o.fMapLULong), v(o.fMapLULati),
        v(o.fMapRULong), v(o.fMapRULati), v(o.fMapRBLong), v(o.fMapRBLati);
}
template <class Value, class V>
void visitFields(PropObj<Value> &o, V &&v)
{
    v(o.fName), v(o.fObjType), v(o.fObjID), v(o.fUserFlag), v(o.fValue);
}
template <class V>
void visitFields(VP &o, V &&v)
{
    v(o.fName), v(o.fTypeID), v(o.fParentID), v(o.fPOIID), v(o.fWPID), v(o.fVPID), v(o.fOrder);
}
template <class V>
void visitFields(GPSLog &o, V &&v)
{
    v(o.fGPSTime1), v(o.fGPSTime2), v(o.fGPSSpeed);
}
template <class V>
void visitFields(VStyle &o, V &&v)
{
    v(o.fName), v(o.fVSDefineType), v(o.fVSStyleType), v(o.fVSPattern), v(o.fVSWidth), v(o.fVSHeight), v(o.fVSFColor),
        v(o.fVSBColor), v(o.fVSOColor), v(o.fVSFontSize), v(o.fVSFontName), v(o.fVSPatternName), v(o.fVSIconName);
}

// Calls f(std::type_identity<Record>{}) with the record type of a type id; returns what f
// returns, or `otherwise` for an unknown type id.
template <class F, class R>
R withRecordType(int typeId, F &&f, R otherwise)
{
    switch (typeId) {
    case kTypeD:
        return f(std::type_identity<TypeD>{});
    case kTagD:
    case kFileD:
        return f(std::type_identity<FileD>{});
    case kValD:
        return f(std::type_identity<ValD>{});
    case kNTag:
    case kFTag:
    case kVSTag:
        return f(std::type_identity<LinkObj>{});
    case kVal:
        return f(std::type_identity<Val>{});
    case kCP:
        return f(std::type_identity<CP>{});
    case kPOI:
        return f(std::type_identity<POI>{});
    case kWP:
        return f(std::type_identity<WP>{});
    case kLine:
        return f(std::type_identity<Line>{});
    case kMap:
        return f(std::type_identity<Map>{});
    case kPropInt:
        return f(std::type_identity<PropInt>{});
    case kPropDouble:
        return f(std::type_identity<PropDouble>{});
    case kPropText:
        return f(std::type_identity<PropText>{});
    case kVP:
        return f(std::type_identity<VP>{});
    case kGPSLog:
        return f(std::type_identity<GPSLog>{});
    case kVStyle:
        return f(std::type_identity<VStyle>{});
    default:
        return otherwise;
    }
}

} // namespace pictrail

namespace pictrail {

// The type id of the record types that belong to one kind only.
template <class T>
inline constexpr std::uint8_t kTypeOf = 0;
template <>
inline constexpr std::uint8_t kTypeOf<TypeD> = kTypeD;
template <>
inline constexpr std::uint8_t kTypeOf<ValD> = kValD;
template <>
inline constexpr std::uint8_t kTypeOf<Val> = kVal;
template <>
inline constexpr std::uint8_t kTypeOf<CP> = kCP;
template <>
inline constexpr std::uint8_t kTypeOf<POI> = kPOI;
template <>
inline constexpr std::uint8_t kTypeOf<WP> = kWP;
template <>
inline constexpr std::uint8_t kTypeOf<Line> = kLine;
template <>
inline constexpr std::uint8_t kTypeOf<Map> = kMap;
template <>
inline constexpr std::uint8_t kTypeOf<PropInt> = kPropInt;
template <>
inline constexpr std::uint8_t kTypeOf<PropDouble> = kPropDouble;
template <>
inline constexpr std::uint8_t kTypeOf<PropText> = kPropText;
template <>
inline constexpr std::uint8_t kTypeOf<VP> = kVP;
template <>
inline constexpr std::uint8_t kTypeOf<GPSLog> = kGPSLog;
template <>
inline constexpr std::uint8_t kTypeOf<VStyle> = kVStyle;

} // namespace pictrail
