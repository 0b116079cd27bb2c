// The source writer: the traversal separates code from data, the symbolizer places labels, and
// one walk over the bytes writes statements, named dc.b fallbacks and data items, with the
// labels and the mode switches where they stand.
#include "dis/source.h"

#include "dis/data.h"
#include "dis/line.h"
#include "dis/symbols.h"
#include "dis/traverse.h"
#include "dis/unit.h"

namespace {

// end_line cuts every longer line to this many characters and then drops trailing spaces, so a
// long listing comment loses its last bytes rather than the line being refused.
constexpr size_t SOURCE_LINE_CHARS = 159;  // characters of a source line before its line feed
// write_source checks the buffer after each instruction or data stretch, so `out` can pass 1 MiB
// by one step's text before it is flushed.
constexpr size_t FLUSH_SIZE = 1u << 20;
// The "taken as an address" comment starts here; the listing comment starts later, at column 48.
constexpr size_t COMMENT_COLUMN = 40;

// Holds references to the bytes, options, layout, output buffer and counts, which must outlive it;
// every line goes through end_line into `out`, and statement, fallback, entered and data add to
// counts_.statements, fallback and unknown.
class Writer {
public:
    Writer(std::span<const uint8_t> bytes, const DisassemblyOptions& options, const Layout& layout, int width,
           std::string& out, DisassemblyCounts& counts)
        : bytes_(bytes), options_(options), layout_(layout), width_(width), out_(out), counts_(counts) {}

    void heading();
    // The directive names the mode the layout reports at that offset, not a toggle of the previous
    // one.
    void mode_line(size_t offset) { plain_line(layout_.seg32_at(offset) ? "seg32" : "seg16"); }
    void statement(size_t offset, const Unit& u);
    void fallback(size_t offset, const Unit& u);
    // The bytes of an instruction that a label or a switch enters in the middle.
    void entered(size_t offset, size_t n, const Unit& u);
    void data(size_t offset, size_t end);
    // An otherwise empty line carrying the label for offset layout_.size, the address just past
    // the last byte.
    void end_label() {
        Line l;
        start(l, layout_.size);
        end_line(l);
    }

private:
    void plain_line(std::string_view text) {
        Line l;
        l.pad_to(8);
        l.add(text);
        end_line(l);
    }
    void comment_line(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        Line l;
        l.pad_to(8);
        l.add("; ");
        l.add(a);
        l.add(b);
        l.add(c);
        end_line(l);
    }
    // Names are 'l' and the address origin + offset in hex, so origin $100 and offset $20 name
    // address $120.
    void label_name(Line& l, size_t offset) {
        l.add('l');
        l.hex(layout_.origin + static_cast<uint32_t>(offset), width_);
    }
    // The space after the colon keeps a label of eight or more characters apart from the statement
    // that pad_to would otherwise run into it.
    void start(Line& l, size_t offset) {
        if (layout_.has(offset, BYTE_LABEL)) {
            label_name(l, offset);
            l.add(':');
        }
        l.add(' ');
        l.pad_to(8);
    }
    bool add_field(Line& l, const Field& f);
    void bytes_line(size_t offset, size_t n);
    // Only with options_.listing: the file offset in eight hex digits and each byte of the line.
    void listing(Line& l, size_t offset, size_t n) {
        if (!options_.listing) return;
        l.pad_to(48);
        l.add("; ");
        l.hex(offset, 8);
        l.add(':');
        for (size_t i = 0; i < n; ++i) {
            l.add(' ');
            l.hex(bytes_[offset + i], 2);
        }
    }
    void end_line(Line& l) {
        // A comment is cut where the line would pass the assembler's limit.
        if (l.len > SOURCE_LINE_CHARS) l.len = SOURCE_LINE_CHARS;
        while (l.len > 0 && l.text[l.len - 1] == ' ') --l.len;
        // An unlabelled line with nothing after its padding is trimmed to an empty line here.
        out_.append(l.text, l.len);
        out_.push_back('\n');
    }

    std::span<const uint8_t> bytes_;
    const DisassemblyOptions& options_;
    const Layout& layout_;
    int width_;
    std::string& out_;
    DisassemblyCounts& counts_;
};

void Writer::heading() {
    Line l;
    l.add("; zvdis: ");
    // The name as it came, without what would end or stretch the comment line.
    size_t kept = 0;
    for (char c : options_.name) {
        // A name longer than 80 characters keeps its first 80 and ends in "..."; control
        // characters and DEL become '?', so a line feed in the name cannot end the comment.
        if (kept == 80) {
            l.add("...");
            break;
        }
        const auto u = static_cast<unsigned char>(c);
        l.add(u < 0x20 || u == 0x7F ? '?' : c);
        ++kept;
    }
    l.add(", ");
    l.dec(static_cast<int64_t>(bytes_.size()));
    l.add(options_.seg32 ? " bytes, seg32, origin $" : " bytes, seg16, origin $");
    l.hex(options_.origin, hex_width(options_.origin));
    end_line(l);
    if (options_.seg32) plain_line("seg32");
    if (options_.origin != 0) {
        Line o;
        o.pad_to(8);
        o.add("blk.b $");
        o.hex(options_.origin, hex_width(options_.origin));
        o.add("                 ; the origin: moves the address, writes nothing");
        end_line(o);
    }
}

// A label (or label+offset) in place of the field's number; a branch target outside the labels
// relative to @. False when the number stays.
bool Writer::add_field(Line& l, const Field& f) {
    size_t label = 0;
    uint32_t distance = 0;
    // Branch targets become labels even with symbols off; the other field kinds only with
    // options_.symbols.
    const bool symbol = options_.symbols || f.kind == FIELD_BRANCH;
    if (symbol && field_label(layout_, f, label, distance)) {
        label_name(l, label);
        if (distance != 0) {
            l.add('+');
            l.dec(distance);
        }
        return true;
    }
    if (f.kind != FIELD_BRANCH) return false;
    // The unsigned difference cast to signed gives a negative k for a target below f.at, which dec
    // writes with its minus sign; a value of $1234 at $1230 gives "@+4", an equal one just "@".
    const int32_t k = static_cast<int32_t>(f.value - f.at);
    l.add('@');
    if (k > 0) l.add('+');
    if (k != 0) l.dec(k);
    return true;
}

// Splices the decoded text: for each field the text since the previous field's end is copied, then
// either a label or the field's own characters, so the fields must come in order of pos and not
// overlap.
void Writer::statement(size_t offset, const Unit& u) {
    Line l;
    start(l, offset);
    const Decoded& d = u.d;
    const std::string_view text = d.statement();
    size_t at = 0;
    const Field* taken_value = nullptr;  // an immediate or displacement written as an address
    for (uint8_t i = 0; i < d.field_count; ++i) {
        const Field& f = d.fields[i];
        l.add(text.substr(at, f.pos - at));
        if (add_field(l, f)) {
            // Only the last immediate or displacement written as a label is kept for the trailing
            // comment.
            if (f.kind == FIELD_IMMEDIATE || f.kind == FIELD_DISPLACEMENT) taken_value = &f;
        } else {
            l.add(text.substr(f.pos, f.len));
        }
        at = static_cast<size_t>(f.pos) + f.len;
    }
    // The text after the last field, or the whole statement when it has no fields.
    l.add(text.substr(at));
    if (taken_value != nullptr) {
        l.pad_to(COMMENT_COLUMN);
        l.add("; $");
        l.hex(taken_value->value, hex_width(taken_value->value));
        l.add(" taken as an address");
    }
    listing(l, offset, u.length);
    end_line(l);
    ++counts_.statements;
}

// A "v" before the name for a VEX-form shape; a zero-length shape gets no mark.
std::string_view vex_mark(const Unit& u) { return u.shape.vex && u.shape.length != 0 ? "v" : ""; }

// A comment names the instruction and, when it decoded, the statement the decoder wrote for it;
// the bytes follow as data and are counted as fallback.
void Writer::fallback(size_t offset, const Unit& u) {
    const std::string_view name = u.shape.length != 0 ? intel_name(u.shape) : std::string_view("instruction");
    if (u.decoded)
        comment_line(vex_mark(u), name,
                     std::string(": no statement gives these bytes: ") + std::string(u.d.statement()));
    else
        comment_line(vex_mark(u), name, ": no statement gives these bytes");
    bytes_line(offset, u.length);
    counts_.fallback += u.length;
}

// Only the n bytes up to the cut are written, and they count as unknown, not fallback.
void Writer::entered(size_t offset, size_t n, const Unit& u) {
    const std::string_view name = u.shape.length != 0 ? intel_name(u.shape) : std::string_view("instruction");
    comment_line(vex_mark(u), name, ": cut, a label stands inside it");
    bytes_line(offset, n);
    counts_.unknown += n;
}

void Writer::bytes_line(size_t offset, size_t n) {
    Line l;
    start(l, offset);
    add_item(l, bytes_, offset, DataItem{ITEM_BYTES, n});
    listing(l, offset, n);
    end_line(l);
}

// Each item that data_item chooses gets its own line; progress needs every item length to be above
// zero.
void Writer::data(size_t offset, size_t end) {
    while (offset < end) {
        const DataItem item = data_item(bytes_, offset, end);
        Line l;
        start(l, offset);
        add_item(l, bytes_, offset, item);
        listing(l, offset, item.length);
        end_line(l);
        counts_.unknown += item.length;
        offset += item.length;
    }
}

// The first offset inside [offset + 1, offset + n) where a line must begin, or 0.
size_t entered_at(const Layout& layout, size_t offset, size_t n) {
    // k starts at 1, so any found offset is above `offset` and 0 is free to mean none: offset 10,
    // n 5 and a label at 12 return 12, and entered writes 2 bytes.
    for (size_t k = 1; k < n; ++k)
        if ((layout.flags[offset + k] & (BYTE_START | BYTE_LABEL | BYTE_SWITCH)) != 0) return offset + k;
    return 0;
}

void write_source(std::span<const uint8_t> bytes, Layout& layout, UnitReader& reader, Writer& w, std::string& out,
                  FlushFn flush, void* context) {
    Unit u;
    w.heading();
    size_t o = 0;
    while (o < bytes.size()) {
        // The mode at offset 0 is already set by the heading, so only later switches write a
        // directive.
        if (o > 0 && layout.has(o, BYTE_SWITCH)) w.mode_line(o);
        if (layout.has(o, BYTE_START)) {
            reader.read(o, u);
            // A label, start or switch inside the decoded instruction cuts it; the walk resumes at
            // the cut.
            const size_t cut = entered_at(layout, o, u.length);
            if (cut != 0) {
                w.entered(o, cut - o, u);
                o = cut;
            } else {
                if (u.kind == UNIT_STATEMENT)
                    w.statement(o, u);
                else
                    w.fallback(o, u);
                o += u.length;
            }
        } else {
            // Bytes that begin no instruction are written as data up to data_end.
            const size_t end = data_end(layout, o);
            w.data(o, end);
            o = end;
        }
        if (out.size() >= FLUSH_SIZE) flush(context, out);
    }
    // A label that points one past the last byte still needs a line to stand on.
    if (layout.has(bytes.size(), BYTE_LABEL)) w.end_label();
    // The last flush is unconditional, so the caller gets the tail even when it is small or empty.
    flush(context, out);
}

}  // namespace

// The order matters: code is found first, address labels are placed before mark_items while value
// targets are only collected, value labels need the marked items, and limit_labels runs last so it
// sees every label.
DisassemblyCounts disassemble_to(std::span<const uint8_t> bytes, const DisassemblyOptions& options, std::string& out,
                                 FlushFn flush, void* context) {
    DisassemblyCounts counts;
    Layout layout = make_layout(bytes.size(), options);
    UnitReader reader(bytes, layout, counts);
    find_code(bytes, options, layout, reader);
    for (uint32_t e : options.entries)
        if (e < bytes.size()) layout.set(e, BYTE_LABEL);
    std::vector<uint32_t> values;
    if (options.symbols) values = place_address_labels(layout, reader);
    mark_items(bytes, layout);
    place_value_labels(layout, values);
    // At least four hex digits, enough for the highest address; origin $100 with $10000 bytes
    // reaches $10100 and needs five. The sum is taken in 64 bits so it cannot wrap.
    const int width = std::max(4, hex_width(static_cast<uint64_t>(options.origin) + bytes.size()));
    counts.labels = limit_labels(layout, width);
    Writer writer(bytes, options, layout, width, out, counts);
    write_source(bytes, layout, reader, writer, out, flush, context);
    return counts;
}

std::string disassemble_text(std::span<const uint8_t> bytes, const DisassemblyOptions& options,
                             DisassemblyCounts* counts) {
    std::string text;
    std::string out;
    // Each flush moves the chunk into `text` and clears `out`, so the buffer never holds more than
    // one flush's worth.
    DisassemblyCounts c = disassemble(bytes, options, out, [&](std::string& chunk) {
        text += chunk;
        chunk.clear();
    });
    if (counts != nullptr) *counts = c;
    return text;
}
