// What both twins of SignatureLayout share: one row per layout a settings document may name (its name,
// the provisional ratio its preset takes before the image is composed, and how the composer arranges
// it), and the lookups over such rows. Each twin lists its own rows: the process interface knows one
// layout more (WEXTORTOP) than the standalone interface.
#pragma once

#include <QString>
#include <optional>
#include <span>

#include "core/appearance/appearance_composer.h"

namespace velmora {

template <typename Layout>
struct LayoutRow {
    const char* name;
    Layout layout;
    double provisionalRatio;
    AppearanceArrangement arrangement;
};

// The row of a layout name: exact, case-sensitive names; any other text, and none, gives the first row.
template <typename Layout>
const LayoutRow<Layout>& layoutRowNamed(std::span<const LayoutRow<Layout>> rows,
                                        const std::optional<QString>& name) {
    for (const LayoutRow<Layout>& row : rows)
        if (name == QLatin1String(row.name)) return row;
    return rows.front();
}

// The row of a layout; null for a layout no settings document names (EMPTY).
template <typename Layout>
const LayoutRow<Layout>* layoutRowOf(std::span<const LayoutRow<Layout>> rows, Layout layout) {
    for (const LayoutRow<Layout>& row : rows)
        if (row.layout == layout) return &row;
    return nullptr;
}

// The layout's name as the settings document stores it; "EMPTY" for a layout without a row.
template <typename Layout>
QString layoutRowName(std::span<const LayoutRow<Layout>> rows, Layout layout) {
    const LayoutRow<Layout>* row = layoutRowOf(rows, layout);
    return QString::fromLatin1(row ? row->name : "EMPTY");
}

// How the composer arranges the layout; none for a layout without a row.
template <typename Layout>
AppearanceArrangement layoutArrangement(std::span<const LayoutRow<Layout>> rows, Layout layout) {
    const LayoutRow<Layout>* row = layoutRowOf(rows, layout);
    return row ? row->arrangement : AppearanceArrangement::none;
}

}  // namespace velmora
