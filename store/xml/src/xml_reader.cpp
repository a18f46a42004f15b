/*
 * Parses a UTF-16 little-endian file with Expat and checks every element against a table of tags,
 * each naming its allowed parents, whether it may hold text, and its attribute names. zuXParser_C
 * hands everything to zuXParserState_C, whose constructor compiles the table into TagRecords.
 * parseFile then streams the file in chunks through Utf16Input into Expat, whose callbacks build a
 * tree of elements, attributes and texts. Nodes and strings live in monotonic arenas owned by the
 * state and are released only when the parser is destroyed, so the tree from root() stays readable
 * as long as the parser does. Every error stops Expat and is appended to the log.
 */
#include "xml/xml_reader.h"

#include "core/cformat.h"

#include <QFile>

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory_resource>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace pictrail {

// The arenas give memory back in bulk and never run destructors, so each node type must need none;
// a member that owns resources would fail this check.
static_assert(std::is_trivially_destructible_v<zuXmlElement_C> && std::is_trivially_destructible_v<zuXmlAttribute_C> &&
                  std::is_trivially_destructible_v<zuXmlText_C>,
              "nodes are released with their blocks, without destructor calls");

namespace {

// Size of each arena's first block; the resource obtains further blocks itself as needed.
constexpr std::size_t kBlockSize = 4096;
// 4095 units leave room for a terminating unit in an 8192-byte buffer.
constexpr qint64 kChunkBytes = 4095 * 2;
// The only type letters accepted in attribute specs; compile refuses any spec whose second field
// is not one of these single letters.
constexpr std::string_view kTypeLetters = "SFOAPTN";

std::string_view trimmed(std::string_view text)
{
    // Only spaces and tabs are stripped, at both ends: "  a:b " gives "a:b", and an all-blank text
    // gives an empty view.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An empty list has no parts; otherwise every separator adds one, empty parts included.
std::vector<std::string_view> split(std::string_view list, char separator)
{
    std::vector<std::string_view> parts;
    if (list.empty())
        return parts;
    // With ':' as separator, "a::b" gives a, empty, b, and "a:" gives a and an empty last part.
    for (;;) {
        const auto at = list.find(separator);
        parts.push_back(list.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        list.remove_prefix(at + 1);
    }
}

bool isBlank(std::string_view text)
{
    // Only space, tab and newline count; carriage returns need not, as Expat turns each CR LF line
    // end into a single newline before handing text over.
    return text.find_first_not_of(" \t\n") == std::string_view::npos;
}

int clampedInt(XML_Size value)
{
    // XML_Size can exceed int, so line and column numbers above INT_MAX are reported as INT_MAX.
    return value > static_cast<XML_Size>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

struct ParserDeleter {
    // Lets ParserPtr free the Expat parser on every return path of parseInput.
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

// The file as a sequence of 16-bit units, handed out in chunks; a unit of value 0 ends it.
class Utf16Input {
public:
    explicit Utf16Input(const QString &path) : m_file(path) {}

    // Only UTF-16 little-endian with its byte-order mark is a description file.
    bool open()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        // peek leaves the mark in the stream, so Expat reads it too and takes the byte order from
        // it.
        const QByteArray mark = m_file.peek(2);
        return mark.size() == 2 && static_cast<unsigned char>(mark[0]) == 0xFF &&
               static_cast<unsigned char>(mark[1]) == 0xFE;
    }

    // Fills `buffer` with the next whole units; false on a read error.
    bool next(char *buffer, qint64 &bytes)
    {
        qint64 got = 0;
        // QFile may return fewer bytes than asked, so reading repeats until the chunk is full or
        // the file ends.
        while (got < kChunkBytes) {
            const qint64 read = m_file.read(buffer + got, kChunkBytes - got);
            if (read < 0)
                return false;
            if (read == 0)
                break;
            got += read;
        }
        // A short chunk means the end of the file; a file of exactly 8190 bytes ends on the next
        // call, which returns no bytes.
        if (got < kChunkBytes)
            m_ended = true;
        // A dangling last byte is no unit.
        bytes = got - got % 2;
        // The scan steps by whole units, so a zero byte that is half of a nonzero unit does not
        // end the input; only a full zero unit does, and nothing after it is read.
        for (qint64 i = 0; i < bytes; i += 2) {
            if (buffer[i] == 0 && buffer[i + 1] == 0) {
                bytes = i;
                m_ended = true;
                break;
            }
        }
        return true;
    }

    bool ended() const { return m_ended; }

private:
    QFile m_file;
    bool m_ended = false;
};

// Compiled form of one table entry; parents point by address to other records in m_records, and an
// entry without a parent list may only be the root.
struct TagRecord {
    std::string_view name;
    bool textAllowed = false;
    bool isRoot = true;
    std::vector<const TagRecord *> parents;
    std::vector<std::string_view> attributes;
};

} // namespace

const zuXmlAttribute_C *zuXmlElement_C::attribute(std::string_view name) const
{
    // Linear search returning the first attribute with that name, or nullptr when none matches.
    const auto found = std::find_if(m_attributes.begin(), m_attributes.end(),
                                    [name](const zuXmlAttribute_C &attribute) { return attribute.name() == name; });
    return found == m_attributes.end() ? nullptr : &*found;
}

// Holds the compiled table, the arenas and the parse in progress behind zuXParser_C; m_parser is
// set only while parseInput runs, and line() and column() read it.
class zuXParserState_C {
public:
    explicit zuXParserState_C(std::span<const DtdEntry_S> table);

    bool parseFile(const QString &path);

    // Once false, every parseFile call refuses to parse; the log tells why.
    bool tableValid = true;
    // Messages accumulate across calls to parseFile; nothing clears them.
    QString log;
    // Points into m_nodeBlocks; reset to null at each parse and set by the first accepted element.
    zuXmlElement_C *root = nullptr;

private:
    static void XMLCALL onStart(void *user, const XML_Char *name, const XML_Char **attributes);
    static void XMLCALL onEnd(void *user, const XML_Char *name);
    static void XMLCALL onText(void *user, const XML_Char *text, int length);
    // Expat is C: nothing may be thrown through it.
    template <typename Handler>
    static void guarded(void *user, Handler handler);

    void compile(std::span<const DtdEntry_S> table);
    bool parseInput(const QString &path, const std::string &pathText);
    void startElement(std::string_view name, const XML_Char **attributes);
    void endElement();
    void characters(std::string_view text);

    void append(const std::string &message) { log += QString::fromUtf8(message); }
    void abort(const std::string &message);
    int line() const { return clampedInt(XML_GetCurrentLineNumber(m_parser)); }
    int column() const { return clampedInt(XML_GetCurrentColumnNumber(m_parser)); }

    const TagRecord *record(std::string_view tag) const;
    std::string_view intern(std::string_view text);
    template <typename Node, typename... Args>
    Node *make(Args &&...args);

    std::pmr::monotonic_buffer_resource m_nodeBlocks{kBlockSize};
    std::pmr::monotonic_buffer_resource m_stringBlocks{kBlockSize};
    // Views into m_stringBlocks, one per distinct text, so equal names share storage.
    std::unordered_set<std::string_view> m_strings;
    std::vector<TagRecord> m_records;

    XML_Parser m_parser = nullptr;
    bool m_aborted = false;
    // The elements open at this point of the document; the last one is the current element.
    std::vector<zuXmlElement_C *> m_open;
};

zuXParserState_C::zuXParserState_C(std::span<const DtdEntry_S> table)
{
    // The table ends at the first entry whose tag is null, or at the span's end if there is none.
    const auto end = std::find_if(table.begin(), table.end(), [](const DtdEntry_S &entry) { return !entry.tag; });
    compile(std::span<const DtdEntry_S>(table.begin(), end));
}

void zuXParserState_C::compile(std::span<const DtdEntry_S> table)
{
    // Every record exists before the parent lists point into them, so the vector is complete
    // before any address is taken.
    m_records.reserve(table.size());
    // First pass: one record per entry, in table order, so record i matches entry i in the second
    // pass.
    for (const DtdEntry_S &entry : table) {
        TagRecord &record = m_records.emplace_back();
        record.name = intern(entry.tag);
        record.textAllowed = entry.textAllowed != 0;
        record.isRoot = entry.parentList == nullptr;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        const DtdEntry_S &entry = table[i];
        TagRecord &record = m_records[i];
        if (entry.parentList) {
            // The count must equal the number of parts: "a:b" with count 1 is refused, and a list
            // that trims to empty has zero parts, so it needs count 0.
            const auto parents = split(trimmed(entry.parentList), ':');
            if (entry.parentCount < 0 || static_cast<std::size_t>(entry.parentCount) != parents.size()) {
                append(cformat("Error: (DTD table) parent no (%d), and list (%s) are not consistent in tag (%s)\n",
                               entry.parentCount, entry.parentList, entry.tag));
                tableValid = false;
            } else {
                for (const std::string_view parent : parents) {
                    // Names resolve to the first record of that name anywhere in the table, so a
                    // tag may name a later tag, or itself, as parent.
                    if (const TagRecord *found = this->record(parent)) {
                        record.parents.push_back(found);
                    } else {
                        append(cformat("Error: (DTD table) can not find the parent tag (%s) of tag (%s)\n",
                                       std::string(parent).c_str(), entry.tag));
                        tableValid = false;
                    }
                }
            }
        }
        if (entry.attributeList) {
            const auto specs = split(trimmed(entry.attributeList), ';');
            if (entry.attributeCount < 0 || static_cast<std::size_t>(entry.attributeCount) != specs.size()) {
                append(cformat("Error: (DTD table) attribute no (%d), and list (%s) are not consistent in tag (%s)\n",
                               entry.attributeCount, entry.attributeList, entry.tag));
                tableValid = false;
                // A bad count skips every attribute of this entry, leaving its record with none.
                continue;
            }
            for (const std::string_view spec : specs) {
                // Type letters and value lists are checked for form only: no value is ever
                // compared with them, so the record keeps just the name.
                const auto fields = split(spec, ':');
                // "poi:S" passes and keeps poi; "poi", "poi:SS" or a letter outside kTypeLetters
                // is refused; fields past the second are not examined.
                if (fields.size() < 2 || fields[1].size() != 1 ||
                    kTypeLetters.find(fields[1][0]) == std::string_view::npos) {
                    append("Error: (DTD table), wrong attribute data (" + std::string(spec) + ").\n");
                    tableValid = false;
                    continue;
                }
                record.attributes.push_back(intern(fields[0]));
            }
        }
    }
}

const TagRecord *zuXParserState_C::record(std::string_view tag) const
{
    // Linear search by name; with duplicate tags in the table, the first wins.
    const auto found =
        std::find_if(m_records.begin(), m_records.end(), [tag](const TagRecord &record) { return record.name == tag; });
    return found == m_records.end() ? nullptr : &*found;
}

std::string_view zuXParserState_C::intern(std::string_view text)
{
    // Returning the stored view means equal texts yield one address.
    if (const auto found = m_strings.find(text); found != m_strings.end())
        return *found;
    // At least one byte is requested, so an empty text also gets storage of its own; the copy has
    // no terminator and is read only through its length.
    auto *copy = static_cast<char *>(m_stringBlocks.allocate(std::max<std::size_t>(text.size(), 1), 1));
    std::memcpy(copy, text.data(), text.size());
    return *m_strings.insert(std::string_view(copy, text.size())).first;
}

template <typename Node, typename... Args>
Node *zuXParserState_C::make(Args &&...args)
{
    // Raw arena memory with placement new; the node is never destroyed, which the static_assert
    // above permits.
    void *memory = m_nodeBlocks.allocate(sizeof(Node), alignof(Node));
    return new (memory) Node(std::forward<Args>(args)...);
}

void zuXParserState_C::abort(const std::string &message)
{
    append(message);
    m_aborted = true;
    // XML_FALSE makes the stop final: the running XML_Parse returns an error and parsing cannot
    // resume.
    XML_StopParser(m_parser, XML_FALSE);
}

template <typename Handler>
void zuXParserState_C::guarded(void *user, Handler handler)
{
    auto &self = *static_cast<zuXParserState_C *>(user);
    // Expat may still deliver an event or two after being stopped; the tree is abandoned then.
    if (self.m_aborted)
        return;
    // Only bad_alloc is turned into an abort, carrying the current position.
    try {
        handler(self);
    } catch (const std::bad_alloc &) {
        self.abort(cformat("Error: out of memory (ln:%d, col:%d).\n", self.line(), self.column()));
    }
}

void XMLCALL zuXParserState_C::onStart(void *user, const XML_Char *name, const XML_Char **attributes)
{
    guarded(user, [&](zuXParserState_C &self) { self.startElement(name, attributes); });
}

// The name is not needed: Expat itself rejects an end tag that does not match its start.
void XMLCALL zuXParserState_C::onEnd(void *user, const XML_Char *)
{
    guarded(user, [](zuXParserState_C &self) { self.endElement(); });
}

void XMLCALL zuXParserState_C::onText(void *user, const XML_Char *text, int length)
{
    guarded(user, [&](zuXParserState_C &self) {
        // Expat's text has no terminator, so it travels as a view of the given length; a negative
        // length is read as empty.
        self.characters(std::string_view(text, static_cast<std::size_t>(std::max(length, 0))));
    });
}

void zuXParserState_C::startElement(std::string_view name, const XML_Char **attributes)
{
    const std::string tag(name);
    // Depth is the number of elements already open: 0 for the root, 1 for its children.
    const int depth = static_cast<int>(m_open.size());
    if (depth >= zuXParser_C::kMaxDepth) {
        abort(cformat("Error: tag %s nested deeper than %d levels (ln:%d, col:%d).\n", tag.c_str(),
                      zuXParser_C::kMaxDepth, line(), column()));
        return;
    }
    zuXmlElement_C *parent = m_open.empty() ? nullptr : m_open.back();
    const TagRecord *tagRecord = record(name);
    // A tag unknown to the table, a non-root tag at the top, or a child under a parent not in its
    // list all fail here; a zvPROJECT inside zvPROJECT fails because its record lists no parents.
    const bool placed =
        tagRecord &&
        (parent == nullptr
             ? tagRecord->isRoot
             : std::any_of(tagRecord->parents.begin(), tagRecord->parents.end(),
                           [parent](const TagRecord *allowed) { return allowed->name == parent->name(); }));
    if (!placed) {
        abort(cformat("Error: Invalid tag name %s (ln:%d, col:%d).\n", tag.c_str(), line(), column()));
        return;
    }
    // Expat hands attributes as name, value pairs ending with a null name; all are checked before
    // anything is built, so a refused element adds no node to the tree.
    for (const XML_Char **at = attributes; *at; at += 2) {
        const char *value = at[1];
        if (std::find(tagRecord->attributes.begin(), tagRecord->attributes.end(), std::string_view(at[0])) ==
            tagRecord->attributes.end()) {
            abort(cformat("Error: Invalid tag (%s) attribute %s=%s (ln:%d, col:%d).\n", tag.c_str(), at[0],
                          value ? value : "", line(), column()));
            return;
        }
        // Expat always supplies a value in well-formed input; this guards the contract anyway.
        if (!value) {
            abort(cformat("Error: no value in attribute (%s) of tag (%s) (ln:%d, col:%d).\n", at[0], tag.c_str(),
                          line(), column()));
            return;
        }
    }

    // Attributes take their element's depth, while texts inside it take one more.
    auto *element = make<zuXmlElement_C>(intern(name), parent, depth);
    for (const XML_Char **at = attributes; *at; at += 2)
        element->m_attributes.append(make<zuXmlAttribute_C>(intern(at[0]), intern(at[1]), element, depth));
    // The first accepted element with no open parent becomes root.
    if (parent)
        parent->m_children.append(element);
    else
        root = element;
    m_open.push_back(element);
}

void zuXParserState_C::endElement()
{
    // Expat pairs every end with an accepted start; a refused start stopped it before.
    if (!m_open.empty())
        m_open.pop_back();
}

void zuXParserState_C::characters(std::string_view text)
{
    // Blank pieces, such as the line breaks between tags, are dropped before any check, so they
    // are allowed even where text is not.
    if (isBlank(text))
        return;
    const std::string piece(text);
    if (m_open.empty()) {
        abort(cformat("Error: invalid characters %s (ln:%d, col:%d).\n", piece.c_str(), line(), column()));
        return;
    }
    // Text belongs to the innermost open element; Expat may hand one run of text over in several
    // calls, and each nonblank piece becomes its own node.
    zuXmlElement_C *owner = m_open.back();
    const TagRecord *tagRecord = record(owner->name());
    if (!tagRecord || !tagRecord->textAllowed) {
        abort(cformat("Error: invalid characters %s in tag (%s) (ln:%d, col:%d).\n", piece.c_str(),
                      std::string(owner->name()).c_str(), line(), column()));
        return;
    }
    owner->m_texts.append(make<zuXmlText_C>(intern(text), owner, static_cast<int>(m_open.size())));
}

bool zuXParserState_C::parseFile(const QString &path)
{
    // A broken table never reaches Expat.
    if (!tableValid) {
        append("--- Parsing failed on init DTD table. \n");
        return false;
    }
    // Per-parse state is reset but the arenas are not: nodes of earlier parses stay allocated
    // until the parser is destroyed.
    root = nullptr;
    m_open.clear();
    m_aborted = false;
    const std::string pathText = path.toStdString();
    const bool ok = parseInput(path, pathText);
    append(cformat("--- Parsing %s %s. \n", pathText.c_str(), ok ? "successed" : "failed"));
    return ok;
}

bool zuXParserState_C::parseInput(const QString &path, const std::string &pathText)
{
    Utf16Input input(path);
    if (!input.open()) {
        append(cformat("Error: open %s file failed.\n", pathText.c_str()));
        return false;
    }
    // The encoding name overrides any declaration in the document, so Expat decodes the bytes as
    // UTF-16 and takes byte order from the mark.
    const ParserPtr parser(XML_ParserCreate("UTF-16"));
    if (!parser) {
        append(cformat("Error: internal error for creating xml parser. (for %s file)\n", pathText.c_str()));
        return false;
    }
    // Callbacks reach this object through the user data pointer, and line(), column() and abort()
    // reach Expat through m_parser.
    m_parser = parser.get();
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &onStart, &onEnd);
    XML_SetCharacterDataHandler(m_parser, &onText);

    bool ok = true;
    std::vector<char> buffer(static_cast<std::size_t>(kChunkBytes));
    // Chunks go in until the input reports its end or Expat refuses one.
    while (ok && !input.ended()) {
        qint64 bytes = 0;
        if (!input.next(buffer.data(), bytes)) {
            append(cformat("Error: read %s file failed.\n", pathText.c_str()));
            // Cleared before returning, since ParserPtr frees the parser as this function exits.
            m_parser = nullptr;
            return false;
        }
        if (bytes > 0)
            ok = XML_Parse(m_parser, buffer.data(), static_cast<int>(bytes), XML_FALSE) == XML_STATUS_OK;
    }
    // The final call with isFinal set lets Expat report what only the end can show, such as an
    // element left open or no element at all.
    if (ok)
        ok = XML_Parse(m_parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
    // A stop of ours has left its own message already.
    if (!ok && !m_aborted)
        append(cformat("Error: %s (ln:%d, col:%d).\n", XML_ErrorString(XML_GetErrorCode(m_parser)), line(), column()));
    m_parser = nullptr;
    return ok;
}

// Compiles the table at once; tableIsValid tells whether parseFile can ever succeed.
zuXParser_C::zuXParser_C(std::span<const DtdEntry_S> table) : m_state(std::make_unique<zuXParserState_C>(table)) {}

// Defined here, where zuXParserState_C is complete, as the unique_ptr must destroy it.
zuXParser_C::~zuXParser_C() = default;

bool zuXParser_C::tableIsValid() const
{
    return m_state->tableValid;
}

bool zuXParser_C::parseFile(const QString &path)
{
    return m_state->parseFile(path);
}

const zuXmlElement_C *zuXParser_C::root() const
{
    // Null before any element is accepted; otherwise the root of the last parse, even one that
    // later failed.
    return m_state->root;
}

const QString &zuXParser_C::log() const
{
    return m_state->log;
}

} // namespace pictrail
