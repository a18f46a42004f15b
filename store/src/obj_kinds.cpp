/*
 * Holds the built-in schema: for each table layout code, an ordered list of column names and SQL
 * types, and for each object kind, its type id, table name and layout code. KindOf indexes the
 * kind table directly by typeId - 1, so kKinds must stay sorted as 1, 2, ... without gaps. The
 * store's open checks this, and also checks that each record type has as many fields as its layout
 * has columns. Several kinds share one layout: TagD shares one with FileD, and NTag, FTag and
 * VSTag share the link layout. Lookups outside the tables give null, an empty table name or layout
 * 0.
 */
#include "store/obj_kinds.h"

namespace pictrail {

namespace {

// SQL column type names shared by all the column lists below.
constexpr const char *kInt = "INT";
constexpr const char *kDouble = "DOUBLE";
constexpr const char *kVarchar128 = "VARCHAR(128)";
constexpr const char *kVarchar256 = "VARCHAR(256)";
constexpr const char *kText = "TEXT";

// The store's open checks only that a record type's field count equals the length of its list
// here.
constexpr ColumnDef kTypeDColumns[] = {{"fName", kVarchar256}, {"fIcon", kVarchar256}, {"fParentID", kInt},
                                       {"fValID", kInt},       {"fOrder", kInt},       {"fUserFlag", kInt},
                                       {"fVStyleID", kInt}};
constexpr ColumnDef kFileDColumns[] = {
    {"fName", kVarchar256}, {"fObjType", kInt}, {"fDescription", kVarchar256}, {"fUserText", kText}};
constexpr ColumnDef kValDColumns[] = {{"fName", kVarchar256}, {"fParentID", kInt}, {"fObjType", kInt},
                                      {"fNextID", kInt},      {"fPrevID", kInt},   {"fUserFlag", kInt}};
constexpr ColumnDef kLinkColumns[] = {{"fStartType", kInt}, {"fStartID", kInt}, {"fEndType", kInt}, {"fEndID", kInt}};
constexpr ColumnDef kValColumns[] = {
    {"fStartType", kInt}, {"fStartID", kInt}, {"fEndType", kInt}, {"fEndID", kInt}, {"fValue", kText}};
constexpr ColumnDef kCPColumns[] = {{"fParentID", kInt},     {"fPosX", kInt},        {"fPosY", kInt},
                                    {"fLongitude", kDouble}, {"fLatitude", kDouble}, {"fName", kText}};
constexpr ColumnDef kPOIColumns[] = {{"fName", kVarchar128},  {"fTypeID", kInt},      {"fMapID", kInt},
                                     {"fLongitude", kDouble}, {"fLatitude", kDouble}, {"fRealLong", kDouble},
                                     {"fRealLati", kDouble},  {"fAltitude", kDouble}};
constexpr ColumnDef kWPColumns[] = {
    {"fParentID", kInt}, {"fNextID", kInt},       {"fGPSLogID", kInt},    {"fMapID", kInt},       {"fPosX", kInt},
    {"fPosY", kInt},     {"fLongitude", kDouble}, {"fLatitude", kDouble}, {"fAltitude", kDouble}, {"fOrder", kInt}};
constexpr ColumnDef kLineColumns[] = {
    {"fName", kVarchar256}, {"fTypeID", kInt}, {"fIsGroup", kInt}, {"fParentID", kInt}, {"fVPID", kInt},
    {"fStartID", kInt},     {"fEndID", kInt},  {"f1stWPID", kInt}, {"fLstWPID", kInt},  {"fMapID", kInt}};
constexpr ColumnDef kMapColumns[] = {{"fName", kVarchar256},  {"fFile", kVarchar256},  {"fParentID", kInt},
                                     {"fBeCal", kInt},        {"fOrder", kInt},        {"fMapLevel", kInt},
                                     {"fMapGSize", kInt},     {"fMapWidth", kInt},     {"fMapHeight", kInt},
                                     {"fMapGlobal", kInt},    {"fMapLBLong", kDouble}, {"fMapLBLati", kDouble},
                                     {"fMapLULong", kDouble}, {"fMapLULati", kDouble}, {"fMapRULong", kDouble},
                                     {"fMapRULati", kDouble}, {"fMapRBLong", kDouble}, {"fMapRBLati", kDouble}};
constexpr ColumnDef kPropIntColumns[] = {
    {"fName", kVarchar256}, {"fObjType", kInt}, {"fObjID", kInt}, {"fUserFlag", kInt}, {"fValue", kInt}};
constexpr ColumnDef kPropDoubleColumns[] = {
    {"fName", kVarchar256}, {"fObjType", kInt}, {"fObjID", kInt}, {"fUserFlag", kInt}, {"fValue", kDouble}};
constexpr ColumnDef kPropTextColumns[] = {
    {"fName", kVarchar256}, {"fObjType", kInt}, {"fObjID", kInt}, {"fUserFlag", kInt}, {"fValue", kText}};
constexpr ColumnDef kVPColumns[] = {{"fName", kVarchar128}, {"fTypeID", kInt}, {"fParentID", kInt}, {"fPOIID", kInt},
                                    {"fWPID", kInt},        {"fVPID", kInt},   {"fOrder", kInt}};
constexpr ColumnDef kGPSLogColumns[] = {{"fGPSTime1", kInt}, {"fGPSTime2", kInt}, {"fGPSSpeed", kDouble}};
constexpr ColumnDef kVStyleColumns[] = {
    {"fName", kVarchar256},      {"fVSDefineType", kInt}, {"fVSStyleType", kInt},       {"fVSPattern", kInt},
    {"fVSWidth", kInt},          {"fVSHeight", kInt},     {"fVSFColor", kInt},          {"fVSBColor", kInt},
    {"fVSOColor", kInt},         {"fVSFontSize", kInt},   {"fVSFontName", kVarchar128}, {"fVSPatternName", kVarchar128},
    {"fVSIconName", kVarchar128}};

// Layout codes are not contiguous, since 10 to 15 are absent, so LayoutOf searches this array
// instead of indexing it.
constexpr LayoutDef kLayouts[] = {
    {1, kTypeDColumns},     {2, kFileDColumns}, {3, kValDColumns},     {4, kLinkColumns},
    {5, kValColumns},       {6, kCPColumns},    {7, kPOIColumns},      {8, kWPColumns},
    {9, kLineColumns},      {16, kMapColumns},  {17, kPropIntColumns}, {18, kPropDoubleColumns},
    {19, kPropTextColumns}, {20, kVPColumns},   {21, kGPSLogColumns},  {22, kVStyleColumns},
};

// Entry i describes typeId i + 1. The array size is fixed by kKindCount, so adding a kind needs
// both a new entry here and a larger count.
constexpr KindDef kKinds[kKindCount] = {
    {kTypeD, "TypeD", 1},
    {kTagD, "TagD", 2},
    {kFileD, "FileD", 2},
    {kValD, "ValD", 3},
    {kNTag, "NTag", 4},
    {kFTag, "FTag", 4},
    {kVal, "Val", 5},
    {kCP, "CP", 6},
    {kPOI, "POI", 7},
    {kWP, "WP", 8},
    {kLine, "Line", 9},
    {kMap, "Map", 16},
    {kPropInt, "PropInt", 17},
    {kPropDouble, "PropDouble", 18},
    {kPropText, "PropText", 19},
    {kVP, "VP", 20},
    {kGPSLog, "GPSLog", 21},
    {kVStyle, "VStyle", 22},
    {kVSTag, "VSTag", 4},
};

} // namespace

std::span<const KindDef> KindTable()
{
    return kKinds;
}

const KindDef *KindOf(int typeId)
{
    // Example: typeId 1 gives kKinds[0], TypeD; 0 or anything above kKindCount gives null.
    if (typeId < 1 || typeId > kKindCount)
        return nullptr;
    return &kKinds[typeId - 1];
}

const LayoutDef *LayoutOf(int layoutCode)
{
    // Linear search over the sixteen layouts; the first matching code wins.
    for (const LayoutDef &layout : kLayouts) {
        if (layout.code == layoutCode)
            return &layout;
    }
    return nullptr;
}

const char *TableNameOf(int typeId)
{
    const KindDef *kind = KindOf(typeId);
    // An unknown type gives an empty name rather than null.
    return kind != nullptr ? kind->table : "";
}

int LayoutCodeOf(int typeId)
{
    const KindDef *kind = KindOf(typeId);
    // 0 is not a layout code, so LayoutOf on this result is null for an unknown kind.
    return kind != nullptr ? kind->layout : 0;
}

} // namespace pictrail
