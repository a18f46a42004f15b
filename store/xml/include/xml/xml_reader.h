#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>

namespace pictrail {

// One row of a compiled-in DTD table. Parent names are separated by ":", attribute
// specifications ("name:S", "kind:F:a:b") by ";". A tag without a parent list is a root tag.
struct DtdEntry_S {
    const char *tag;
    int parentCount;
    const char *parentList;
    int attributeCount;
    const char *attributeList;
    std::uint8_t textAllowed;
};

inline constexpr int kXmlElementNode = 2;
inline constexpr int kXmlAttributeNode = 3;
inline constexpr int kXmlTextNode = 4;

class zuXmlElement_C;
class zuXParserState_C;

template <typename Node>
class zuXml_T;

// What every node of the tree has. Nodes live in the reader's blocks and are never
// destroyed one by one, so they stay trivially destructible.
class zuXml_A {
public:
    zuXml_A(const zuXml_A &) = delete;
    zuXml_A &operator=(const zuXml_A &) = delete;

    int nodeType() const { return m_type; }
    int depth() const { return m_depth; }
    // The element above: the parent of an element, the owner of an attribute or a text.
    const zuXmlElement_C *parent() const { return m_parent; }

protected:
    zuXml_A(int type, int depth, const zuXmlElement_C *parent) : m_type(type), m_depth(depth), m_parent(parent) {}
    ~zuXml_A() = default;

private:
    template <typename Node>
    friend class zuXml_T;

    int m_type;
    int m_depth;
    const zuXmlElement_C *m_parent;
    zuXml_A *m_next = nullptr;
};

// A singly-linked list of one kind of node in document order, threaded through the nodes.
template <typename Node>
class zuXml_T {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Node;
        using difference_type = std::ptrdiff_t;
        using pointer = const Node *;
        using reference = const Node &;

        const_iterator() = default;
        explicit const_iterator(const Node *node) : m_node(node) {}
        reference operator*() const { return *m_node; }
        pointer operator->() const { return m_node; }
        const_iterator &operator++()
        {
            m_node = zuXml_T::nextOf(m_node);
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator &, const const_iterator &) = default;

    private:
        const Node *m_node = nullptr;
    };

    int count() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const Node *first() const { return m_first; }
    const Node *last() const { return m_last; }
    const_iterator begin() const { return const_iterator(m_first); }
    const_iterator end() const { return const_iterator(); }

private:
    friend class zuXParserState_C;

    static const Node *nextOf(const Node *node) { return static_cast<const Node *>(node->m_next); }
    void append(Node *node)
    {
        if (m_last != nullptr)
            static_cast<zuXml_A *>(m_last)->m_next = node;
        else
            m_first = node;
        m_last = node;
        ++m_count;
    }

    Node *m_first = nullptr;
    Node *m_last = nullptr;
    int m_count = 0;
};

// Names, values and texts are UTF-8 as Expat delivers them, kept in the reader's string pool.
class zuXmlAttribute_C : public zuXml_A {
public:
    std::string_view name() const { return m_name; }
    std::string_view value() const { return m_value; }

private:
    friend class zuXParserState_C;
    zuXmlAttribute_C(std::string_view name, std::string_view value, const zuXmlElement_C *owner, int depth)
        : zuXml_A(kXmlAttributeNode, depth, owner), m_name(name), m_value(value)
    {
    }

    std::string_view m_name;
    std::string_view m_value;
};

class zuXmlText_C : public zuXml_A {
public:
    std::string_view text() const { return m_text; }

private:
    friend class zuXParserState_C;
    zuXmlText_C(std::string_view text, const zuXmlElement_C *owner, int depth)
        : zuXml_A(kXmlTextNode, depth, owner), m_text(text)
    {
    }

    std::string_view m_text;
};

class zuXmlElement_C : public zuXml_A {
public:
    std::string_view name() const { return m_name; }
    const zuXml_T<zuXmlAttribute_C> &attributes() const { return m_attributes; }
    const zuXml_T<zuXmlElement_C> &children() const { return m_children; }
    // Expat may hand one text over in pieces; each piece is a node of its own.
    const zuXml_T<zuXmlText_C> &texts() const { return m_texts; }
    // The first attribute of that name, or null.
    const zuXmlAttribute_C *attribute(std::string_view name) const;

private:
    friend class zuXParserState_C;
    zuXmlElement_C(std::string_view name, const zuXmlElement_C *parent, int depth)
        : zuXml_A(kXmlElementNode, depth, parent), m_name(name)
    {
    }

    std::string_view m_name;
    zuXml_T<zuXmlAttribute_C> m_attributes;
    zuXml_T<zuXmlElement_C> m_children;
    zuXml_T<zuXmlText_C> m_texts;
};

// Reads a UTF-16 LE file (byte-order mark FF FE) with Expat, checks it against a DTD table
// and builds the tree. Every failure leaves its message in the log.
class zuXParser_C {
public:
    // Elements nested deeper than this are refused, so a hostile file cannot grow the tree
    // into a chain that walks over the stack of whoever recurses through it.
    static constexpr int kMaxDepth = 256;

    // The table ends at an entry whose tag is null, or at the span's end.
    explicit zuXParser_C(std::span<const DtdEntry_S> table);
    ~zuXParser_C();
    zuXParser_C(const zuXParser_C &) = delete;
    zuXParser_C &operator=(const zuXParser_C &) = delete;

    bool tableIsValid() const;
    // A reader parses one file; parsing again builds a new tree and keeps the old one alive.
    bool parseFile(const QString &path);
    // The root of the last parse, partial when it failed; null before any element was read.
    const zuXmlElement_C *root() const;
    const QString &log() const;

private:
    std::unique_ptr<zuXParserState_C> m_state;
};

} // namespace pictrail
