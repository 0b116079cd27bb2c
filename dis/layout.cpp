// The layout's mode map: the options' switches sorted, one per offset, the first at offset 0.
#include "dis/layout.h"

#include <algorithm>

Layout make_layout(size_t size, const DisassemblyOptions& options) {
    Layout l;
    l.origin = options.origin;
    l.size = size;
    l.flags.assign(size + 1, 0);
    l.modes.push_back(ModeSwitch{0, options.seg32});
    std::vector<ModeSwitch> given = options.modes;
    // The last word for an offset counts; a switch at or past the end changes nothing.
    std::stable_sort(given.begin(), given.end(),
                     [](const ModeSwitch& a, const ModeSwitch& b) { return a.offset < b.offset; });
    for (const ModeSwitch& m : given) {
        if (m.offset >= size) continue;
        if (l.modes.back().offset == m.offset)
            l.modes.back().seg32 = m.seg32;
        else
            l.modes.push_back(m);
    }
    for (const ModeSwitch& m : l.modes)
        if (m.offset > 0) l.set(m.offset, BYTE_SWITCH);
    return l;
}

namespace {

size_t mode_index(const Layout& l, size_t offset) {
    const auto it = std::upper_bound(l.modes.begin(), l.modes.end(), offset,
                                     [](size_t o, const ModeSwitch& m) { return o < m.offset; });
    return static_cast<size_t>(it - l.modes.begin()) - 1;
}

}  // namespace

bool Layout::seg32_at(size_t offset) const {
    return modes.size() == 1 ? modes[0].seg32 : modes[mode_index(*this, offset)].seg32;
}

size_t Layout::mode_end(size_t offset) const {
    if (modes.size() == 1) return size;
    const size_t i = mode_index(*this, offset);
    return i + 1 < modes.size() ? modes[i + 1].offset : size;
}
