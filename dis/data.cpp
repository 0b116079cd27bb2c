// Data items. A text is four or more printable characters (space to '~') with up to three
// following bytes of 13, 10 or 0; a run is eight or more equal bytes; a word or long is where a
// memory operand of that size reads; the rest goes in lines of at most eight bytes, each ending
// where a text or run begins.
#include "dis/data.h"

namespace {

constexpr size_t TEXT_MIN = 4;
constexpr size_t TEXT_LINE_MAX = 64;    // characters of text on one line
constexpr size_t TEXT_WIDTH_MAX = 128;  // characters its operand may take (the line holds 159)
constexpr size_t RUN_MIN = 8;
constexpr size_t BYTES_PER_LINE = 8;
constexpr char HEX[] = "0123456789abcdef";

bool printable(uint8_t c) { return c >= 0x20 && c < 0x7F; }
bool text_end_byte(uint8_t c) { return c == 13 || c == 10 || c == 0; }

size_t printable_run(std::span<const uint8_t> b, size_t at, size_t end) {
    size_t n = 0;
    while (at + n < end && n < TEXT_LINE_MAX && printable(b[at + n])) ++n;
    return n;
}

bool text_at(std::span<const uint8_t> b, size_t at, size_t end) {
    return at + TEXT_MIN <= end && printable(b[at]) && printable(b[at + 1]) && printable(b[at + 2]) &&
           printable(b[at + 3]);
}

bool run_at(std::span<const uint8_t> b, size_t at, size_t end) {
    if (at + RUN_MIN > end) return false;
    for (size_t k = 1; k < RUN_MIN; ++k)
        if (b[at + k] != b[at]) return false;
    return true;
}

// The characters add_text writes for the n bytes at `at` (behind "dc.b "): quoted runs of
// printable characters, the others (a quote among them) as decimal numbers, commas between.
size_t text_width(std::span<const uint8_t> b, size_t at, size_t n) {
    size_t width = 0;
    bool open = false;
    for (size_t k = 0; k < n; ++k) {
        const uint8_t c = b[at + k];
        const bool quoted = printable(c) && c != '"';
        if (quoted != open) {
            width += (open ? 1 : 0) + (k > 0 ? 1 : 0) + (quoted ? 1 : 0);
            open = quoted;
        } else if (!quoted && k > 0) {
            ++width;
        }
        width += quoted ? 1 : c >= 100 ? 3 : c >= 10 ? 2 : 1;
    }
    return width + (open ? 1 : 0);
}

}  // namespace

DataItem data_item(std::span<const uint8_t> b, const Layout& layout, size_t at, size_t end) {
    const size_t typed = layout.has(at, BYTE_WORD) ? 2 : layout.has(at, BYTE_LONG) ? 4 : 0;
    if (typed != 0 && at + typed <= end) return DataItem{typed == 2 ? ITEM_WORD : ITEM_LONG, typed};
    if (run_at(b, at, end)) {
        size_t n = RUN_MIN;
        while (at + n < end && b[at + n] == b[at]) ++n;
        return DataItem{ITEM_RUN, n};
    }
    if (text_at(b, at, end)) {
        size_t text = printable_run(b, at, end);
        if (text < TEXT_LINE_MAX)
            for (size_t k = 0; k < 3 && at + text < end && text_end_byte(b[at + text]); ++k) ++text;
        // Quotes in the text are written as numbers: a text of many takes fewer bytes, so that
        // its line stays within what the assembler reads (the rest follows as the next item).
        while (text_width(b, at, text) > TEXT_WIDTH_MAX) --text;
        return DataItem{ITEM_TEXT, text};
    }
    size_t n = 1;
    while (n < BYTES_PER_LINE && at + n < end && !run_at(b, at + n, end) && !text_at(b, at + n, end)) ++n;
    return DataItem{ITEM_BYTES, n};
}

size_t data_end(const Layout& layout, size_t at) {
    size_t e = at + 1;
    while (e < layout.size && (layout.flags[e] & (BYTE_START | BYTE_LABEL | BYTE_SWITCH)) == 0) ++e;
    return e;
}

uint32_t item_value(std::span<const uint8_t> b, size_t at, const DataItem& item) {
    uint32_t v = 0;
    for (size_t k = 0; k < item.length && k < 4; ++k) v |= static_cast<uint32_t>(b[at + k]) << (8 * k);
    return v;
}

namespace {

// Also the bytes of a whole instruction, up to 15.
void add_bytes(Line& l, std::span<const uint8_t> b, size_t at, size_t n) {
    char text[4 * 16];
    size_t len = 0;
    for (size_t k = 0; k < n && k < 16; ++k) {
        text[len++] = k == 0 ? ' ' : ',';
        text[len++] = '$';
        text[len++] = HEX[b[at + k] >> 4];
        text[len++] = HEX[b[at + k] & 15];
    }
    l.add("dc.b");
    l.add(std::string_view(text, len));
}

void add_text(Line& l, std::span<const uint8_t> b, size_t at, size_t n) {
    l.add("dc.b ");
    bool open = false;  // inside a quoted text
    for (size_t k = 0; k < n; ++k) {
        const uint8_t c = b[at + k];
        const bool quoted = printable(c) && c != '"';
        if (quoted != open) {
            if (open) l.add('"');
            if (k > 0) l.add(',');
            if (quoted) l.add('"');
            open = quoted;
        } else if (!quoted && k > 0) {
            l.add(',');
        }
        if (quoted)
            l.add(static_cast<char>(c));
        else
            l.dec(c);
    }
    if (open) l.add('"');
}

}  // namespace

void add_item(Line& l, std::span<const uint8_t> b, size_t at, const DataItem& item) {
    switch (item.kind) {
    case ITEM_RUN:
        l.add("blk.b ");
        l.dec(static_cast<int64_t>(item.length));
        l.add(",$");
        l.hex(b[at], 2);
        return;
    case ITEM_WORD:
    case ITEM_LONG:
        l.add(item.kind == ITEM_WORD ? "dc.w $" : "dc.l $");
        l.hex(item_value(b, at, item), item.kind == ITEM_WORD ? 4 : 8);
        return;
    case ITEM_TEXT: add_text(l, b, at, item.length); return;
    case ITEM_BYTES: add_bytes(l, b, at, item.length); return;
    }
}
