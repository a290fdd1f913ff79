// The pages of a document as viewers count and number them, one rule for the signature writer (which page a
// field goes on) and the analysis (which page a signed field lies on).
//
// The page tree is walked depth first from its root (the catalog's /Pages), each node's /Kids in the order
// listed. A node is a page when its /Type says so or it has no /Kids array; a kid written in place (not a
// reference to an object) is passed over, as viewers pass it over; a node listed again below itself (a loop)
// is passed over; any other node listed more than once, a page included, counts each time it is listed, as
// viewers count it. The walk ends at a depth and a number of steps no document reaches.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace velmora {

constexpr std::size_t kPageTreeDepth = 64;
constexpr std::size_t kPageTreeSteps = 1000000;

// `access` reads a node of either reader's objects: `isNode(node)` (a dictionary the document holds),
// `isPage(node)` (its /Type names /Page), `kids(node)` (the items of its /Kids array; none when it has no
// array), `isReference(kid)` (written as a reference) and `id(node)` (the object it is; none for a value
// written in place). `take(page, path)` is called for each page in order, with the nodes above it from the
// root down (each page inherits its boxes and resources along them).
template <typename Node, typename Access, typename Take>
void walkPageTree(const Node& root, const Access& access, Take&& take) {
    using Id = typename decltype(access.id(root))::value_type;
    std::vector<Node> path;
    std::vector<std::optional<Id>> ids;
    std::size_t steps = 0;
    const auto visit = [&](const auto& self, const Node& node) -> void {
        if (++steps > kPageTreeSteps || path.size() > kPageTreeDepth || !access.isNode(node)) return;
        const std::optional<Id> id = access.id(node);
        if (id)
            for (const std::optional<Id>& above : ids)
                if (above && *above == *id) return;
        const auto kids = access.kids(node);
        if (access.isPage(node) || !kids) {
            take(node, path);
            return;
        }
        path.push_back(node);
        ids.push_back(id);
        for (const Node& kid : *kids)
            if (access.isReference(kid)) self(self, kid);
        path.pop_back();
        ids.pop_back();
    };
    visit(visit, root);
}

}  // namespace velmora
