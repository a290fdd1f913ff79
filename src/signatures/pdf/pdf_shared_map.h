// A sorted map whose copies share their entries: a copy costs one pointer, and a change to a copy copies
// only the path to the entry it changes (a persistent tree). The object tables of a file's revisions are
// such maps, each the table of the revision before it with its section's entries over it, so that the
// tables of every revision of a file take about the room of their sections, not of one table each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

namespace velmora {

// `priorityOf(key)` (found by argument-dependent lookup or below) gives each key a fixed pseudo-random
// priority that keeps the tree balanced whatever order the keys come in.
inline std::uint32_t priorityOf(std::uint64_t value) {
    // The finaliser of SplitMix64.
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::uint32_t>(value ^ (value >> 31));
}

inline std::uint32_t priorityOf(int value) {
    return priorityOf(static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)));
}

template <typename Key, typename Value>
class PdfSharedMap {
public:
    using value_type = std::pair<const Key, Value>;

private:
    struct Node {
        value_type value;
        std::uint32_t priority;
        std::shared_ptr<const Node> left;
        std::shared_ptr<const Node> right;
    };
    using Link = std::shared_ptr<const Node>;

public:
    // Iterates in key order; valid while the map it came from is neither changed nor destroyed. A step
    // looks for the next key from the root, so that an iterator is two pointers and allocates nothing.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PdfSharedMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const { return _node->value; }
        pointer operator->() const { return &_node->value; }
        const_iterator& operator++() {
            const Node* next = nullptr;
            for (const Node* node = _root; node;) {
                if (_node->value.first < node->value.first) {
                    next = node;
                    node = node->left.get();
                } else {
                    node = node->right.get();
                }
            }
            _node = next;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return _node == other._node; }
        bool operator!=(const const_iterator& other) const { return _node != other._node; }

    private:
        friend class PdfSharedMap;
        const_iterator(const Node* root, const Node* node) : _root(root), _node(node) {}
        const Node* _root = nullptr;
        const Node* _node = nullptr;
    };
    using iterator = const_iterator;

    const_iterator begin() const {
        const Node* first = _root.get();
        while (first && first->left) first = first->left.get();
        return {_root.get(), first};
    }
    const_iterator end() const { return {_root.get(), nullptr}; }

    // The first entry whose key is not below `key`.
    const_iterator lower_bound(const Key& key) const {
        const Node* found = nullptr;
        for (const Node* node = _root.get(); node;) {
            if (node->value.first < key) {
                node = node->right.get();
            } else {
                found = node;
                node = node->left.get();
            }
        }
        return {_root.get(), found};
    }

    const_iterator find(const Key& key) const {
        for (const Node* node = _root.get(); node;) {
            if (key < node->value.first)
                node = node->left.get();
            else if (node->value.first < key)
                node = node->right.get();
            else
                return {_root.get(), node};
        }
        return end();
    }

    std::size_t count(const Key& key) const { return find(key) != end() ? 1 : 0; }
    bool empty() const { return !_root; }

    // Adds the entry, or replaces the value of the key.
    void set(const Key& key, const Value& value) { _root = inserted(_root, key, value, priorityOf(key)); }
    void erase(const Key& key) { _root = erased(_root, key); }

private:
    static Link make(const value_type& value, std::uint32_t priority, Link left, Link right) {
        return std::make_shared<const Node>(Node{value, priority, std::move(left), std::move(right)});
    }

    static Link inserted(const Link& node, const Key& key, const Value& value, std::uint32_t priority) {
        if (!node) return make(value_type(key, value), priority, nullptr, nullptr);
        if (key < node->value.first) {
            Link left = inserted(node->left, key, value, priority);
            // The new entry rises above this node when its priority is higher.
            if (left->priority > node->priority)
                return make(left->value, left->priority, left->left,
                            make(node->value, node->priority, left->right, node->right));
            return make(node->value, node->priority, std::move(left), node->right);
        }
        if (node->value.first < key) {
            Link right = inserted(node->right, key, value, priority);
            if (right->priority > node->priority)
                return make(right->value, right->priority,
                            make(node->value, node->priority, node->left, right->left), right->right);
            return make(node->value, node->priority, node->left, std::move(right));
        }
        return make(value_type(key, value), node->priority, node->left, node->right);
    }

    static Link erased(const Link& node, const Key& key) {
        if (!node) return node;
        if (key < node->value.first) {
            Link left = erased(node->left, key);
            return left == node->left ? node
                                      : make(node->value, node->priority, std::move(left), node->right);
        }
        if (node->value.first < key) {
            Link right = erased(node->right, key);
            return right == node->right ? node
                                        : make(node->value, node->priority, node->left, std::move(right));
        }
        return joined(node->left, node->right);
    }

    // The entries of two trees, every key of `left` below every key of `right`.
    static Link joined(const Link& left, const Link& right) {
        if (!left) return right;
        if (!right) return left;
        if (left->priority > right->priority)
            return make(left->value, left->priority, left->left, joined(left->right, right));
        return make(right->value, right->priority, joined(left, right->left), right->right);
    }

    Link _root;
};

}  // namespace velmora
