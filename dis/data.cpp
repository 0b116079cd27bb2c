// Data items. A text is four or more printable characters (space to '~') with up to three
// following bytes of 13, 10 or 0; a run is eight or more equal bytes; the rest goes in lines of
// at most eight bytes, each ending where a text or run begins.
#include "dis/data.h"

namespace {

constexpr size_t TEXT_MIN = 4;
constexpr size_t TEXT_LINE_MAX = 64;  // characters of text on one line
constexpr size_t RUN_MIN = 8;
constexpr size_t BYTES_PER_LINE = 8;

bool printable(uint8_t c) { return c >= 0x20 && c < 0x7F; }
bool text_end_byte(uint8_t c) { return c == 13 || c == 10 || c == 0; }

size_t printable_run(std::span<const uint8_t> b, size_t at, size_t end) {
    size_t n = 0;
    while (at + n < end && n < TEXT_LINE_MAX && printable(b[at + n])) ++n;
    return n;
}

size_t equal_run(std::span<const uint8_t> b, size_t at, size_t end) {
    size_t n = 1;
    while (at + n < end && b[at + n] == b[at]) ++n;
    return n;
}

}  // namespace

DataItem data_item(std::span<const uint8_t> b, size_t at, size_t end) {
    const size_t run = equal_run(b, at, end);
    if (run >= RUN_MIN) return DataItem{ITEM_RUN, run};
    size_t text = printable_run(b, at, end);
    if (text >= TEXT_MIN) {
        if (text < TEXT_LINE_MAX)
            for (size_t k = 0; k < 3 && at + text < end && text_end_byte(b[at + text]); ++k) ++text;
        return DataItem{ITEM_TEXT, text};
    }
    size_t n = 1;
    while (n < BYTES_PER_LINE && at + n < end && equal_run(b, at + n, end) < RUN_MIN &&
           printable_run(b, at + n, end) < TEXT_MIN)
        ++n;
    return DataItem{ITEM_BYTES, n};
}

size_t data_end(const Layout& layout, size_t at) {
    size_t e = at + 1;
    while (e < layout.size && (layout.flags[e] & (BYTE_START | BYTE_LABEL | BYTE_SWITCH)) == 0) ++e;
    return e;
}

void mark_items(std::span<const uint8_t> bytes, Layout& layout) {
    size_t at = 0;
    while (at < layout.size) {
        if (layout.has(at, BYTE_CODE)) {
            ++at;
            continue;
        }
        const size_t end = data_end(layout, at);
        while (at < end) {
            const DataItem item = data_item(bytes, at, end);
            if (item.kind != ITEM_BYTES) layout.set(at, BYTE_ITEM);
            at += item.length;
        }
    }
}

void add_item(Line& l, std::span<const uint8_t> b, size_t at, const DataItem& item) {
    if (item.kind == ITEM_RUN) {
        l.add("blk.b ");
        l.dec(static_cast<int64_t>(item.length));
        l.add(",$");
        l.hex(b[at], 2);
        return;
    }
    l.add("dc.b ");
    bool open = false;  // inside a quoted text
    for (size_t k = 0; k < item.length; ++k) {
        const uint8_t c = b[at + k];
        const bool quoted = item.kind == ITEM_TEXT && printable(c) && c != '"';
        if (quoted != open) {
            if (open) l.add('"');
            if (k > 0) l.add(',');
            if (quoted) l.add('"');
            open = quoted;
        } else if (!quoted && k > 0) {
            l.add(',');
        }
        if (quoted) {
            l.add(static_cast<char>(c));
        } else if (item.kind == ITEM_TEXT) {
            l.dec(c);
        } else {
            l.add('$');
            l.hex(c, 2);
        }
    }
    if (open) l.add('"');
}
