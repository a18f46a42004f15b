#pragma once

#include <cstdint>
#include <span>

namespace pictrail {

// The nineteen kinds of project objects; the number is the type id kept in every object
// header and in link rows.
enum TypeId : std::uint8_t {
    kTypeD = 1, // categories
    kTagD = 2,
    kFileD = 3, // file references; photos have fObjType 5
    kValD = 4,  // property definitions of a category
    kNTag = 5,
    kFTag = 6, // place mark to photo
    kVal = 7,  // property values
    kCP = 8,   // control points of a map
    kPOI = 9,  // place marks
    kWP = 10,  // track points
    kLine = 11,
    kMap = 12,
    kPropInt = 13,
    kPropDouble = 14,
    kPropText = 15,
    kVP = 16, // via points
    kGPSLog = 17,
    kVStyle = 18,
    kVSTag = 19, // object to style
};

inline constexpr int kKindCount = 19;

// One column of an object table after fID and fZero.
struct ColumnDef {
    const char *name;
    const char *sqlType;
};

// A table shape; several kinds may share one.
struct LayoutDef {
    int code;
    std::span<const ColumnDef> columns; // after fID and fZero
};

struct KindDef {
    int typeId;
    const char *table;
    int layout;
};

// The built-in kind table, in type-id order.
std::span<const KindDef> KindTable();

// The kind of a type id, or nullptr for an unknown id.
const KindDef *KindOf(int typeId);

// The table shape of a layout code, or nullptr for a code no kind uses (0, 10 to 15, above 22).
const LayoutDef *LayoutOf(int layoutCode);

// Table name and layout code of a type id ("" and 0 for an unknown one).
const char *TableNameOf(int typeId);
int LayoutCodeOf(int typeId);

} // namespace pictrail
