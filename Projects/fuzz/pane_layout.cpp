// Stored pane layouts come from a scene file anyone can edit: any bytes must either fail to
// decode or give a layout that reconciles into shape and reads back equal once written.

#include "Projects/Panes/PaneLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parsed = JsonCoding::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!parsed) return 0;
    const auto decoded = PaneLayout::decode(*parsed);
    if (!decoded) return 0;
    QList<QUuid> tabs;
    for (const PaneLayout::Pane& pane : decoded->panes()) tabs.append(pane.tabs.mid(0, 1));
    const PaneLayout layout = PaneLayout::reconciled(*decoded, tabs, decoded->guests, std::nullopt);
    for (const PaneLayout::Pane& pane : layout.panes())
        if (pane.selected && !pane.tabs.contains(*pane.selected)) std::abort();
    if (!layout.pane(layout.activePane)) std::abort();
    const auto again = PaneLayout::decode(nlohmann::json::parse(nlohmann::json(layout).dump()));
    if (!again || !(*again == layout)) std::abort();
    return 0;
}
