// Data as data: texts as quoted strings with their line ends and terminators, runs of one byte
// as blk.b, everything else as dc.b of hex bytes, eight to a line.
#pragma once

#include <span>

#include "dis/layout.h"
#include "dis/line.h"

enum ItemKind : uint8_t { ITEM_TEXT, ITEM_RUN, ITEM_BYTES };

struct DataItem {
    ItemKind kind;
    size_t length;
};

// The item at `at`, inside [at, end).
DataItem data_item(std::span<const uint8_t> bytes, size_t at, size_t end);
// Marks BYTE_ITEM where a text or a run begins in the stretches that are no code.
void mark_items(std::span<const uint8_t> bytes, Layout& layout);
// The statement of an item: dc.b "text",13,10,0 / blk.b 512,$0 / dc.b $12,$34.
void add_item(Line& l, std::span<const uint8_t> bytes, size_t at, const DataItem& item);
// The end of the data that begins at `at`: the next instruction, label or mode switch.
size_t data_end(const Layout& layout, size_t at);
