// Parses arbitrary bytes as a description file, with the program's own table and with a
// recursive one that lets deep trees, attributes and texts through, and walks what was built.

#include "xml/project_description.h"
#include "xml/xml_reader.h"

#include <QFile>
#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace pictrail;

namespace {

// "a" has no parent list, so it is a root tag. "b" may sit under "a" or under another "b", so
// chains can grow as deep as the reader allows. zvPROJECT may sit under "b". The null tag row ends
// the table.
constexpr DtdEntry_S kOpenTable[] = {
    {"a", 0, nullptr, 2, "x:S;y:F:1:2", 1},
    {"b", 2, "a:b", 2, "x:S;z:O:p", 1},
    {"zvPROJECT", 1, "b", 3, "name:S;language:S;poi:S", 0},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

// A single root tag whose last field is 0, unlike the open table's 1.
constexpr DtdEntry_S kDescriptionTable[] = {
    {"zvPROJECT", 0, nullptr, 3, "name:S;language:S;poi:S", 0},
    {nullptr, 0, nullptr, 0, nullptr, 0},
};

// Every link of the tree must agree with the depths and counts, without recursion.
void walk(const zuXmlElement_C *root)
{
    // A null root, when no element was read, has nothing to check.
    if (!root)
        return;
    if (root->depth() != 0 || root->parent() != nullptr)
        __builtin_trap();
    // Depth-first with an explicit stack, so a tree as deep as kMaxDepth cannot exhaust the call
    // stack.
    std::vector<const zuXmlElement_C *> pending{root};
    while (!pending.empty()) {
        const zuXmlElement_C *element = pending.back();
        pending.pop_back();
        // Every queued node must be an element, and no element may reach kMaxDepth.
        if (element->nodeType() != kXmlElementNode || element->depth() >= zuXParser_C::kMaxDepth)
            __builtin_trap();
        int count = 0;
        for (const zuXmlAttribute_C &attribute : element->attributes()) {
            // Attributes share their owner's depth, while texts and children sit one deeper; each
            // list's count must equal the nodes actually linked.
            if (attribute.parent() != element || attribute.depth() != element->depth() || attribute.name().empty())
                __builtin_trap();
            ++count;
        }
        if (count != element->attributes().count())
            __builtin_trap();
        count = 0;
        for (const zuXmlText_C &text : element->texts()) {
            if (text.parent() != element || text.depth() != element->depth() + 1 || text.text().empty())
                __builtin_trap();
            ++count;
        }
        if (count != element->texts().count())
            __builtin_trap();
        count = 0;
        for (const zuXmlElement_C &child : element->children()) {
            if (child.parent() != element || child.depth() != element->depth() + 1)
                __builtin_trap();
            pending.push_back(&child);
            ++count;
        }
        if (count != element->children().count())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The reader reads files; one temporary file serves every input and goes at exit.
    static QTemporaryFile input;
    // Opened on the first call only; later inputs reuse the same file.
    if (!input.isOpen() && !input.open())
        __builtin_trap();
    // Truncating and rewinding keeps bytes from a longer earlier input from trailing after a
    // shorter one.
    if (!input.resize(0) || !input.seek(0) ||
        input.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != static_cast<qint64>(size) ||
        !input.flush())
        __builtin_trap();
    const QString path = input.fileName();

    // The same bytes are parsed once with each table, each time by a fresh reader.
    for (const auto &table :
         {std::span<const DtdEntry_S>(kOpenTable), std::span<const DtdEntry_S>(kDescriptionTable)}) {
        zuXParser_C reader(table);
        if (!reader.tableIsValid())
            __builtin_trap();
        const bool parsed = reader.parseFile(path);
        if (parsed && !reader.root())
            __builtin_trap();
        // The log's closing words must agree with what parseFile returned.
        if (!reader.log().endsWith(parsed ? QStringLiteral(" successed. \n") : QStringLiteral(" failed. \n")))
            __builtin_trap();
        walk(reader.root());
    }
    // The result is discarded; the call only has to run without trapping.
    ReadProjectDescription(path);
    return 0;
}
