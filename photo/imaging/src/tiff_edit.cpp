/*
 * Edits the tags of a TIFF (EXIF) block by adding bytes at its end and overwriting only values
 * that keep their type and count. Edit checks the header and reads IFD0, then runs apply on the
 * EXIF and GPS directories that have changes. A moved sub-directory's new offset becomes a set of
 * its pointer tag in IFD0, and an emptied one becomes a removal of that pointer. Next the
 * thumbnail is placed, which may rewrite IFD1 and so give IFD0 a new next-link. IFD0 itself goes
 * through apply last, and then the header offset and IFD0's link are patched. Block wraps the
 * copied bytes with their byte order, and every range of old bytes changed on the way is added to
 * the same overwritten list.
 */
#include "tiff_edit_p.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace pictrail::tiff {

namespace {

// The header is the byte-order mark, 42 and IFD0's offset; an entry is tag (2), type (2), count
// (4) and a value or value offset (4).
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kEntrySize = 12;
// TIFF field types LONG and IFD, the two types a sub-directory pointer may have.
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kIfd = 13;
constexpr std::uint16_t kThumbnailOffset = 0x0201;
constexpr std::uint16_t kThumbnailLength = 0x0202;

// An IFD0 tag that points to a sub-directory, with the fault reported when that pointer or its
// table cannot be followed.
struct Pointer_S {
    Directory directory;
    std::uint16_t tag;
    Fault fault;
};
// Edit walks these in this order, EXIF before GPS, and each one's new pointer joins IFD0's sets in
// that order.
constexpr Pointer_S kSubDirectories[] = {{Directory::Exif, 0x8769, Fault::ExifDirectory},
                                         {Directory::Gps, 0x8825, Fault::GpsDirectory}};

// Bytes per value of a TIFF field type, for example 2 for SHORT (3) and 8 for RATIONAL (5). An
// unknown type gives 0, which apply refuses for any tag it sets.
std::uint64_t typeSize(std::uint16_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    case 4: case 9: case 11: case 13:
        return 4;
    case 5: case 10: case 12:
        return 8;
    default:
        return 0;
    }
}

// Reads and writes 16- and 32-bit numbers in the block's byte order over a vector it borrows. No
// access is bounds-checked, so callers check ranges first, as readTable and valueAt do.
class Block {
public:
    Block(Bytes &bytes, Order order) : m_bytes(bytes), m_order(order) {}

    std::uint16_t u16(std::size_t at) const
    {
        const std::uint16_t a = m_bytes[at], b = m_bytes[at + 1];
        // Little-endian bytes 0x2A 0x00 give 42; big-endian 0x00 0x2A give 42 too.
        return static_cast<std::uint16_t>(m_order == Order::Little ? a | b << 8 : a << 8 | b);
    }
    std::uint32_t u32(std::size_t at) const
    {
        // A 32-bit value is two 16-bit halves, the low half first in little-endian order and the
        // high half first in big-endian order.
        const std::uint32_t a = u16(at), b = u16(at + 2);
        return m_order == Order::Little ? a | b << 16 : a << 16 | b;
    }
    void put16(std::size_t at, std::uint16_t value)
    {
        const auto high = static_cast<std::uint8_t>(value >> 8), low = static_cast<std::uint8_t>(value);
        m_bytes[at] = m_order == Order::Little ? low : high;
        m_bytes[at + 1] = m_order == Order::Little ? high : low;
    }
    void put32(std::size_t at, std::uint32_t value)
    {
        // Little-endian puts the low half at `at` and the high half at `at + 2`; big-endian does
        // the reverse, mirroring u32.
        put16(at + (m_order == Order::Little ? 0 : 2), static_cast<std::uint16_t>(value));
        put16(at + (m_order == Order::Little ? 2 : 0), static_cast<std::uint16_t>(value >> 16));
    }
    // Room for `size` more bytes at the end, word-aligned as TIFF wants every directory and value.
    std::size_t grow(std::size_t size)
    {
        // An odd length is padded first: at a size of 101 with 42 wanted, one zero goes in, 102 is
        // returned and the vector ends at 144. The new bytes are zero.
        if (m_bytes.size() % 2 != 0)
            m_bytes.push_back(0);
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + size, 0);
        return at;
    }
    Bytes &bytes() { return m_bytes; }

private:
    Bytes &m_bytes;
    Order m_order;
};

struct Entry_S {
    // Positions are indexes into the vector, so they stay valid after grow reallocates it.
    std::size_t at; // of the entry in the old block
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
};

struct Table_S {
    std::size_t offset = 0;
    std::vector<Entry_S> entries;
    // The next-directory link as read; 0 means no further directory.
    std::uint32_t next = 0;
};

// A directory's table with its next-directory link, wholly inside the first `size` bytes.
std::optional<Table_S> readTable(const Block &block, std::size_t size, std::size_t offset)
{
    // The offset must lie past the header, and two bytes for the entry count must fit below
    // `size`.
    if (offset < kHeaderSize || offset > size || size - offset < 2)
        return std::nullopt;
    const std::size_t count = block.u16(offset);
    // The division tests that the entries fit before the subtraction, so `size - offset - 2 -
    // count * 12` cannot wrap. Example: size 100 and offset 90 leave 8 bytes, which holds count 0
    // and its 4-byte link but not count 1 (12 + 4).
    if ((size - offset - 2) / kEntrySize < count || size - offset - 2 - count * kEntrySize < 4)
        return std::nullopt;
    Table_S table;
    table.offset = offset;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + 2 + i * kEntrySize;
        table.entries.push_back({at, block.u16(at), block.u16(at + 2), block.u32(at + 4)});
    }
    table.next = block.u32(offset + 2 + count * kEntrySize);
    return table;
}

// The first entry of `tag`; null when the table has none.
const Entry_S *findEntry(const Table_S &table, std::uint16_t tag)
{
    // Only the first match is returned; apply counts duplicates separately.
    const auto entry =
        std::find_if(table.entries.begin(), table.entries.end(), [tag](const Entry_S &e) { return e.tag == tag; });
    return entry == table.entries.end() ? nullptr : &*entry;
}

// Where an entry's value lies: in the entry itself up to four bytes, elsewhere in the block beyond that.
std::optional<std::size_t> valueAt(const Block &block, std::size_t size, const Entry_S &entry)
{
    // The 64-bit product cannot overflow: at most 8 bytes times a count below 2^32. SHORT with
    // count 2 (4 bytes) sits in the entry at `at + 8`, while RATIONAL with count 1 (8 bytes) is
    // reached through the offset stored there.
    const std::uint64_t bytes = typeSize(entry.type) * entry.count;
    if (bytes <= 4)
        return entry.at + 8;
    const std::uint64_t offset = block.u32(entry.at + 8);
    // The offset is checked against the old size only, so a value must lie in the block as it was
    // read.
    if (offset < kHeaderSize || offset + bytes > size)
        return std::nullopt;
    return static_cast<std::size_t>(offset);
}

// InPlace: the table stays where it is, its values overwritten where anything changed.
enum class Outcome { InPlace, Moved, Emptied, Failed };

struct Applied_S {
    Outcome outcome = Outcome::InPlace;
    // Moved: the table now at `offset`. Emptied: nothing is left and the caller drops the pointer.
    // Failed: a set's value length disagrees with its type and count.
    std::size_t offset = 0; // of the moved table
};

Applied_S applied(Outcome outcome, std::size_t offset = 0)
{
    Applied_S result;
    result.outcome = outcome;
    result.offset = offset;
    return result;
}

// A refusal carries only the fault: its block and overwritten list are empty.
Edited_S refused(Fault fault)
{
    Edited_S edited;
    edited.fault = fault;
    return edited;
}

// Sets and removes tags of one directory: in place when every tag set is there once with the same type and
// count and none is removed, otherwise as a new table at the end that keeps every other entry as it was.
Applied_S apply(Block &block, std::size_t oldSize, const std::optional<Table_S> &table,
                const std::vector<const Tag_S *> &sets, const std::vector<std::uint16_t> &removes, bool mayVanish,
                std::vector<std::pair<std::size_t, std::size_t>> &overwritten)
{
    // A set's value must hold exactly count values of its type: SHORT with count 3 needs 6 bytes,
    // or the whole edit fails.
    for (const Tag_S *tag : sets) {
        if (typeSize(tag->type) == 0 || typeSize(tag->type) * tag->count != tag->value.size())
            return applied(Outcome::Failed);
    }
    // The lambda dereferences `table`, so it is only called under the `if (table)` below.
    const auto occurrences = [&table](std::uint16_t tag) {
        return std::count_if(table->entries.begin(), table->entries.end(),
                             [tag](const Entry_S &e) { return e.tag == tag; });
    };
    if (table) {
        // Removing a tag the table holds forces a move; removing an absent tag changes nothing.
        bool inPlace = std::none_of(removes.begin(), removes.end(), [&](std::uint16_t tag) { return occurrences(tag) > 0; });
        std::vector<std::pair<std::size_t, const Tag_S *>> places;
        for (const Tag_S *tag : sets) {
            // A set whose tag is absent, or present more than once, cannot be overwritten in
            // place, so the table moves.
            if (!inPlace || occurrences(tag->tag) != 1) {
                inPlace = false;
                break;
            }
            const Entry_S &entry = *findEntry(*table, tag->tag);
            const std::optional<std::size_t> at = valueAt(block, oldSize, entry);
            // The old entry must also have the same type and count, and its value must lie inside
            // the old block.
            inPlace = entry.type == tag->type && entry.count == tag->count && at.has_value();
            if (inPlace)
                places.emplace_back(*at, tag);
        }
        if (inPlace) {
            for (const auto &[at, tag] : places) {
                // Values already equal are skipped, so only bytes that really change enter
                // overwritten.
                if (std::equal(tag->value.begin(), tag->value.end(), block.bytes().begin() + static_cast<std::ptrdiff_t>(at)))
                    continue;
                std::copy(tag->value.begin(), tag->value.end(), block.bytes().begin() + static_cast<std::ptrdiff_t>(at));
                overwritten.emplace_back(at, at + tag->value.size());
            }
            return applied(Outcome::InPlace);
        }
    } else if (sets.empty()) {
        return applied(Outcome::InPlace);
    }

    // Kept entries are copied as they stand: their values stay where they are, so offsets in them hold.
    std::map<std::uint16_t, const Tag_S *> added; // the last of equal tags wins, as in a map of keys
    for (const Tag_S *tag : sets)
        added[tag->tag] = tag;
    std::vector<std::pair<std::uint16_t, Bytes>> entries;
    if (table) {
        for (const Entry_S &entry : table->entries) {
            // An entry is dropped when its tag is set anew or removed. Duplicates of a kept tag
            // are all kept.
            if (added.count(entry.tag) != 0 || std::find(removes.begin(), removes.end(), entry.tag) != removes.end())
                continue;
            const auto from = block.bytes().begin() + static_cast<std::ptrdiff_t>(entry.at);
            entries.emplace_back(entry.tag, Bytes(from, from + kEntrySize));
        }
    }
    // Only sub-directories may vanish; IFD0 and IFD1 left without entries are written as an empty
    // table.
    if (entries.empty() && added.empty() && mayVanish)
        return applied(Outcome::Emptied);
    // An empty byte vector marks a new entry; kept entries always carry their 12 bytes, so they
    // are never empty.
    for (const auto &[tag, value] : added)
        entries.emplace_back(tag, Bytes());
    // The sort puts tags in ascending order, and its stability keeps duplicate kept entries in
    // their old order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    // Three entries need 2 + 36 + 4 = 42 bytes. The table is placed before any value is appended,
    // so its offset stays fixed while values grow after it.
    const std::size_t tableAt = block.grow(2 + entries.size() * kEntrySize + 4);
    block.put16(tableAt, static_cast<std::uint16_t>(entries.size()));
    // The old link is kept, or 0 when no table existed; Edit patches IFD0's link later if the
    // thumbnail needs it.
    block.put32(tableAt + 2 + entries.size() * kEntrySize, table ? table->next : 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = tableAt + 2 + i * kEntrySize;
        if (!entries[i].second.empty()) {
            std::copy(entries[i].second.begin(), entries[i].second.end(),
                      block.bytes().begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        }
        const Tag_S &tag = *added.at(entries[i].first);
        block.put16(at, tag.tag);
        block.put16(at + 2, tag.type);
        block.put32(at + 4, tag.count);
        std::size_t valueAt = at + 8;
        // Values of up to four bytes stay in the entry, left-aligned, with the rest of the field
        // zero because grow zero-fills. Longer values each get a word-aligned place past the
        // table.
        if (tag.value.size() > 4) {
            valueAt = block.grow(tag.value.size());
            block.put32(at + 8, static_cast<std::uint32_t>(valueAt));
        }
        std::copy(tag.value.begin(), tag.value.end(), block.bytes().begin() + static_cast<std::ptrdiff_t>(valueAt));
    }
    return applied(Outcome::Moved, tableAt);
}

Bytes longValue(Order order, std::uint32_t value)
{
    // A single LONG in the block's order, the form used for pointer, thumbnail offset and
    // thumbnail length values.
    Bytes bytes(4);
    Block(bytes, order).put32(0, value);
    return bytes;
}

// Where IFD0 must link to next: none when the link stays as it is. The new thumbnail takes the old one's place
// when it fits there or the old one ends the block, so turning a photo again and again does not grow it.
std::optional<std::uint32_t> putThumbnail(Block &block, std::size_t size, Order order, const Table_S &root,
                                          const Bytes &thumbnail,
                                          std::vector<std::pair<std::size_t, std::size_t>> &overwritten)
{
    // Returning 0 makes Edit write a zero link, unlinking IFD1, both when the new thumbnail is
    // empty and when IFD1 cannot be read.
    const std::optional<Table_S> second = readTable(block, size, root.next);
    if (thumbnail.empty() || !second)
        return 0;
    const auto valueOf = [&](std::uint16_t tag) -> std::optional<std::uint32_t> {
        const Entry_S *entry = findEntry(*second, tag);
        // Only a single LONG is taken as an offset or length; any other form counts as absent, and
        // the thumbnail is then appended.
        if (entry == nullptr || entry->type != kLong || entry->count != 1)
            return std::nullopt;
        return block.u32(entry->at + 8);
    };
    const std::optional<std::uint32_t> oldAt = valueOf(kThumbnailOffset);
    const std::optional<std::uint32_t> oldLength = valueOf(kThumbnailLength);
    std::size_t at = 0;
    if (oldAt && oldLength && *oldAt >= kHeaderSize && std::uint64_t{*oldAt} + *oldLength <= size) {
        // A thumbnail that fits overwrites the front of the old one. Its unused tail keeps the old
        // bytes, but the new length excludes them.
        if (thumbnail.size() <= *oldLength) {
            at = *oldAt;
            overwritten.emplace_back(at, at + thumbnail.size());
        } else if (*oldAt + *oldLength == size && block.bytes().size() == size) {
            block.bytes().resize(*oldAt);
            at = block.grow(thumbnail.size());
            overwritten.emplace_back(*oldAt, size);
        }
    }
    // 0 can serve as "not placed" because any reused place is at least 8.
    if (at == 0)
        at = block.grow(thumbnail.size());
    std::copy(thumbnail.begin(), thumbnail.end(), block.bytes().begin() + static_cast<std::ptrdiff_t>(at));
    const Tag_S offset{kThumbnailOffset, kLong, 1, longValue(order, static_cast<std::uint32_t>(at))};
    const Tag_S length{kThumbnailLength, kLong, 1, longValue(order, static_cast<std::uint32_t>(thumbnail.size()))};
    // IFD1 is never allowed to vanish. When both tags already exist as single LONGs the values are
    // overwritten in place, and the link stays as it is.
    const Applied_S result = apply(block, size, second, {&offset, &length}, {}, false, overwritten);
    if (result.outcome == Outcome::Moved)
        return static_cast<std::uint32_t>(result.offset);
    return std::nullopt;
}

} // namespace

std::optional<Order> OrderOf(const std::uint8_t *block, std::size_t size)
{
    if (size < kHeaderSize)
        return std::nullopt;
    // 42 follows the byte-order mark in that order, and eight bytes are required because IFD0's
    // offset comes next.
    if (block[0] == 'I' && block[1] == 'I' && block[2] == 42 && block[3] == 0)
        return Order::Little;
    if (block[0] == 'M' && block[1] == 'M' && block[2] == 0 && block[3] == 42)
        return Order::Big;
    return std::nullopt;
}

Bytes EmptyBlock()
{
    // 14 bytes: a header pointing to offset 8, where a table of zero entries and a zero link
    // follow.
    return {'I', 'I', 42, 0, 8, 0, 0, 0, /* no entries */ 0, 0, /* no next directory */ 0, 0, 0, 0};
}

Edited_S Edit(const std::uint8_t *data, std::size_t size, const Changes_S &changes, std::size_t maxSize)
{
    Edited_S edited;
    const std::optional<Order> order = OrderOf(data, size);
    if (!order)
        return refused(Fault::Header);
    // The edit works on a copy; `data` is only read.
    edited.block.assign(data, data + size);
    Block block(edited.block, *order);
    const std::size_t rootAt = block.u32(4);
    // An offset at or past the end cannot hold a table. readTable checks the rest.
    if (rootAt < kHeaderSize || rootAt >= size)
        return refused(Fault::Header);
    const std::optional<Table_S> root = readTable(block, size, rootAt);
    if (!root)
        return refused(Fault::ImageDirectory);

    // Tags keep the caller's order, so when a tag is set twice, the later set wins in apply's map.
    const auto setsOf = [&changes](Directory directory) {
        std::vector<const Tag_S *> tags;
        for (const auto &[d, tag] : changes.set) {
            if (d == directory)
                tags.push_back(&tag);
        }
        return tags;
    };
    const auto removesOf = [&changes](Directory directory) {
        std::vector<std::uint16_t> tags;
        for (const auto &[d, tag] : changes.removed) {
            if (d == directory)
                tags.push_back(tag);
        }
        return tags;
    };

    std::vector<const Tag_S *> rootSets = setsOf(Directory::Image);
    std::vector<std::uint16_t> rootRemoves = removesOf(Directory::Image);
    // The reserve is needed: rootSets holds addresses of these elements, and a reallocation by
    // push_back would leave them dangling. At most one pointer is added per sub-directory.
    std::vector<Tag_S> pointers; // new values of the sub-directories' pointers, kept alive for rootSets
    pointers.reserve(std::size(kSubDirectories));
    for (const Pointer_S &sub : kSubDirectories) {
        const std::vector<const Tag_S *> sets = setsOf(sub.directory);
        const std::vector<std::uint16_t> removes = removesOf(sub.directory);
        if (sets.empty() && removes.empty())
            continue;
        std::optional<Table_S> table;
        // An existing pointer keeps its type (LONG or IFD) when rewritten; a new pointer is a
        // LONG.
        std::uint16_t pointerType = kLong;
        if (const Entry_S *pointer = findEntry(*root, sub.tag)) {
            pointerType = pointer->type;
            const std::size_t at = block.u32(pointer->at + 8);
            // A pointer to IFD0 itself is refused, since editing that "sub-directory" would
            // rewrite IFD0 behind this function's back.
            if ((pointer->type != kLong && pointer->type != kIfd) || pointer->count != 1 || at == rootAt)
                return refused(sub.fault);
            table = readTable(block, size, at);
            if (!table)
                return refused(sub.fault);
        }
        // Sub-directories are applied before IFD0, because IFD0's sets need their new offsets.
        // Without a pointer, `table` stays empty, and apply creates the directory only if
        // something is set.
        const Applied_S result = apply(block, size, table, sets, removes, true, edited.overwritten);
        if (result.outcome == Outcome::Failed)
            return refused(sub.fault);
        // A moved table's pointer is overwritten in place when IFD0 already has it as one LONG. An
        // emptied one is removed, which makes IFD0 move.
        if (result.outcome == Outcome::Moved) {
            pointers.push_back({sub.tag, pointerType, 1, longValue(*order, static_cast<std::uint32_t>(result.offset))});
            rootSets.push_back(&pointers.back());
        } else if (result.outcome == Outcome::Emptied) {
            rootRemoves.push_back(sub.tag);
        }
    }

    std::optional<std::uint32_t> next;
    // This runs before IFD0 is applied, so reusing a thumbnail that ends the block is still
    // possible when no sub-directory moved.
    if (changes.thumbnail)
        next = putThumbnail(block, size, *order, *root, *changes.thumbnail, edited.overwritten);

    const Applied_S result = apply(block, size, root, rootSets, rootRemoves, false, edited.overwritten);
    if (result.outcome == Outcome::Failed)
        return refused(Fault::ImageDirectory);
    std::size_t rootNow = rootAt;
    if (result.outcome == Outcome::Moved) {
        rootNow = result.offset;
        // The header is always inside the old block, so the range 4 to 8 counts as overwritten.
        block.put32(4, static_cast<std::uint32_t>(rootNow));
        edited.overwritten.emplace_back(4, 8);
    }
    if (next && *next != root->next) {
        // The link follows the table's last entry: a table of 5 entries at 200 has its link at 200
        // + 2 + 60 = 262.
        const std::size_t linkAt = rootNow + 2 + block.u16(rootNow) * kEntrySize;
        block.put32(linkAt, *next);
        // A moved IFD0 lies wholly past the old end, so its link is new bytes, not overwritten
        // ones.
        if (rootNow == rootAt)
            edited.overwritten.emplace_back(linkAt, linkAt + 4);
    }
    // The size limit is checked only once the whole edit is built; a refusal returns no block.
    if (edited.block.size() > maxSize)
        return refused(Fault::TooLarge);
    return edited;
}

} // namespace pictrail::tiff
