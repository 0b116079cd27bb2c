// What zvdis knows about each byte of the binary, shared by the traversal, the symbolizer and
// the writer: where instructions begin, which bytes are code, where labels and data items stand,
// and the segment mode of every offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dis/source.h"

enum ByteFlag : uint8_t {
    BYTE_START = 1,   // an instruction begins here
    BYTE_CODE = 2,    // part of an instruction the traversal reached
    BYTE_LABEL = 4,   // a label stands here
    BYTE_ITEM = 8,    // a data item (a string, a run of equal bytes) begins here
    BYTE_SWITCH = 16  // the segment mode changes here
};

struct Layout {
    uint32_t origin = 0;
    size_t size = 0;
    std::vector<uint8_t> flags;     // size + 1 entries: a label may stand at the end
    std::vector<ModeSwitch> modes;  // sorted by offset, one per offset, the first at 0
    bool has(size_t offset, uint8_t flag) const { return (flags[offset] & flag) != 0; }
    void set(size_t offset, uint8_t flag) { flags[offset] = static_cast<uint8_t>(flags[offset] | flag); }
    bool seg32_at(size_t offset) const;
    // The end of the stretch of one mode that holds `offset` (an instruction never crosses it).
    size_t mode_end(size_t offset) const;
    // The offset of an address inside the binary (the end included), or false.
    bool offset_of(uint32_t address, size_t& offset) const {
        const uint32_t o = address - origin;
        if (o > size) return false;
        offset = o;
        return true;
    }
};

Layout make_layout(size_t size, const DisassemblyOptions& options);
