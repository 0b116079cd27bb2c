// The source writer: two walks over the bytes. The first cuts them into units (statements,
// decoded instructions that no statement gives, bytes that begin nothing) and collects the
// branch targets; the second writes the units with labels at the targets it can name.
#include "dis/source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "asm/driver/statement.h"
#include "dis/decode.h"

namespace {

// ---- proving forms with the assembler --------------------------------------------------------

// The form of an instruction: its bytes with the value bytes (displacements, immediates,
// addresses) cleared. Every instance of a form assembles back alike whatever its values, so the
// assembler is asked once per form.
struct FormKey {
    std::array<uint8_t, INSTRUCTION_MAX> bytes{};
    uint8_t length = 0;
    bool operator==(const FormKey&) const = default;
};

FormKey form_of(const Decoded& d, const uint8_t* p) {
    FormKey k;
    k.length = d.length;
    for (size_t i = 0; i < d.length; ++i) k.bytes[i] = (d.value_mask >> i) & 1u ? 0 : p[i];
    return k;
}

uint64_t hash_form(const FormKey& k) {
    uint64_t h = 1469598103934665603ull ^ k.length;
    for (uint8_t b : k.bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// An open-addressing table of proven forms: good (the statement gives the bytes) or bad.
class FormTable {
public:
    enum Result : uint8_t { UNKNOWN, GOOD, BAD };

    FormTable() : slots_(1u << 10) {}

    Result find(const FormKey& k, uint64_t h) const {
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (s.result == UNKNOWN) return UNKNOWN;
            if (s.hash == h && s.key == k) return s.result;
        }
    }

    void insert(const FormKey& k, uint64_t h, Result r) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        place(Slot{h, k, r});
        ++used_;
    }

private:
    struct Slot {
        uint64_t hash = 0;
        FormKey key;
        Result result = UNKNOWN;
    };

    void place(const Slot& slot) {
        size_t i = slot.hash & (slots_.size() - 1);
        while (slots_[i].result != UNKNOWN) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = slot;
    }

    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.result != UNKNOWN) place(s);
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

class Prover {
public:
    explicit Prover(bool seg32) : seg32_(seg32) {}

    // Whether the statement assembles at `address` into exactly the decoded bytes.
    bool gives_bytes(const Decoded& d, const uint8_t* p, uint32_t address, size_t& proven) {
        const FormKey key = form_of(d, p);
        const uint64_t h = hash_form(key);
        FormTable::Result r = table_.find(key, h);
        if (r == FormTable::UNKNOWN) {
            ++proven;
            const bool good = encode_statement(encoder_, d.statement(), address, seg32_, bytes_) &&
                              bytes_.size() == d.length && std::memcmp(bytes_.data(), p, d.length) == 0;
            r = good ? FormTable::GOOD : FormTable::BAD;
            table_.insert(key, h, r);
        }
        return r == FormTable::GOOD;
    }

private:
    bool seg32_;
    StatementEncoderHandle encoder_;
    FormTable table_;
    std::string bytes_;
};

// ---- units -------------------------------------------------------------------------------------

enum UnitKind : uint8_t {
    UNIT_STATEMENT,  // written as the decoded statement
    UNIT_FALLBACK,   // decoded, but no statement gives these bytes: dc.b with the decoding
    UNIT_UNKNOWN,    // one byte that begins no instruction of the language
};

struct Unit {
    UnitKind kind;
    uint8_t length;
    Decoded d;
};

class Walker {
public:
    Walker(std::span<const uint8_t> bytes, const DisassemblyOptions& options, DisassemblyCounts& counts)
        : bytes_(bytes), options_(options), counts_(counts), prover_(options.seg32) {}

    void unit_at(size_t offset, Unit& u) {
        const uint32_t address = options_.origin + static_cast<uint32_t>(offset);
        if (!decode_instruction(options_.seg32, bytes_.data() + offset, bytes_.size() - offset, address, u.d)) {
            u.kind = UNIT_UNKNOWN;
            u.length = 1;
            return;
        }
        u.length = u.d.length;
        u.kind =
            prover_.gives_bytes(u.d, bytes_.data() + offset, address, counts_.proven) ? UNIT_STATEMENT : UNIT_FALLBACK;
    }

private:
    std::span<const uint8_t> bytes_;
    const DisassemblyOptions& options_;
    DisassemblyCounts& counts_;
    Prover prover_;
};

// ---- labels --------------------------------------------------------------------------------------

// The assembler keeps entries 0..5000, two of them "@" and "@@", and 40,000 bytes of names.
constexpr size_t SYMBOL_ENTRIES_FREE = 5001 - 2;
constexpr size_t NAME_STORE_FREE = 40000 - 5;

int hex_width(uint64_t v) {
    int n = 1;
    while (v >= 16) {
        v >>= 4;
        ++n;
    }
    return n;
}

struct Labels {
    std::vector<uint8_t> at;  // per offset: 1 when a label stands there
    int width = 4;            // hex digits of a label's address
};

// ---- text ----------------------------------------------------------------------------------------

constexpr size_t SOURCE_LINE_CHARS = 159;  // characters of a source line before its line feed
constexpr size_t BYTES_PER_LINE = 8;

struct Line {
    char text[512];
    size_t len = 0;
    void add(std::string_view s) {
        size_t n = std::min(s.size(), sizeof text - len);
        std::memcpy(text + len, s.data(), n);
        len += n;
    }
    void add(char c) { add(std::string_view(&c, 1)); }
    void hex(uint64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) add("0123456789abcdef"[(v >> (4 * i)) & 15u]);
    }
    void dec(int64_t v) {
        char buf[24];
        int n = 0;
        uint64_t m = v < 0 ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
        do {
            buf[n++] = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m != 0);
        if (v < 0) add('-');
        while (n > 0) add(buf[--n]);
    }
    void pad_to(size_t column) {
        while (len < column) add(' ');
    }
};

const Field* branch_field(const Decoded& d) {
    for (uint8_t i = 0; i < d.field_count; ++i)
        if (d.fields[i].kind == FIELD_BRANCH) return &d.fields[i];
    return nullptr;
}

void add_label_name(Line& l, uint32_t address, int width) {
    l.add('l');
    l.hex(address, width);
}

class Writer {
public:
    Writer(std::span<const uint8_t> bytes, const DisassemblyOptions& options, const Labels& labels, std::string& out)
        : bytes_(bytes), options_(options), labels_(labels), out_(out) {}

    void heading() {
        Line l;
        l.add("; zvdis: ");
        // The name as it came, without what would end or stretch the comment line.
        size_t kept = 0;
        for (char c : options_.name) {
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

    void statement(size_t offset, const Unit& u) {
        Line l;
        start(l, offset);
        const Decoded& d = u.d;
        const Field* branch = branch_field(d);
        if (branch == nullptr) {
            l.add(d.statement());
        } else {
            const std::string_view text = d.statement();
            l.add(text.substr(0, branch->pos));
            add_target(l, *branch);
            l.add(text.substr(static_cast<size_t>(branch->pos) + branch->len));
        }
        listing(l, offset, u.length);
        end_line(l);
    }

    void fallback(size_t offset, const Unit& u) {
        Line c;
        c.pad_to(8);
        c.add("; no statement gives these bytes: ");
        c.add(u.d.statement());
        end_line(c);
        data(offset, u.length);
    }

    // dc.b of the bytes [offset, offset + n).
    void data(size_t offset, size_t n) {
        Line l;
        start(l, offset);
        l.add("dc.b ");
        for (size_t i = 0; i < n; ++i) {
            if (i > 0) l.add(',');
            l.add('$');
            l.hex(bytes_[offset + i], 2);
        }
        listing(l, offset, n);
        end_line(l);
    }

private:
    void plain_line(std::string_view text) {
        Line l;
        l.pad_to(8);
        l.add(text);
        end_line(l);
    }

    void start(Line& l, size_t offset) {
        if (labels_.at[offset]) {
            add_label_name(l, options_.origin + static_cast<uint32_t>(offset), labels_.width);
            l.add(':');
        }
        l.add(' ');
        l.pad_to(8);
    }

    // A label where the target is a labelled statement of this file, else an expression
    // relative to @ that gives the same displacement.
    void add_target(Line& l, const Field& f) {
        const uint32_t offset = f.value - options_.origin;
        if (offset < bytes_.size() && labels_.at[offset]) {
            add_label_name(l, f.value, labels_.width);
            return;
        }
        const int32_t k = static_cast<int32_t>(f.value - f.at);
        l.add('@');
        if (k > 0) l.add('+');
        if (k != 0) l.dec(k);
    }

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
        out_.append(l.text, l.len);
        out_.push_back('\n');
    }

    std::span<const uint8_t> bytes_;
    const DisassemblyOptions& options_;
    const Labels& labels_;
    std::string& out_;
};

Labels choose_labels(std::span<const uint8_t> bytes, const DisassemblyOptions& options,
                     const std::vector<uint8_t>& starts, std::vector<uint32_t>& targets) {
    Labels labels;
    labels.at.assign(bytes.size() + 1, 0);
    labels.width = std::max(4, hex_width(static_cast<uint64_t>(options.origin) + bytes.size()));
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    const size_t name_bytes = 1 + static_cast<size_t>(labels.width) + 1;
    const size_t limit = std::min(SYMBOL_ENTRIES_FREE, NAME_STORE_FREE / name_bytes);
    size_t placed = 0;
    for (uint32_t t : targets) {
        if (placed == limit) break;
        if (!starts[t]) continue;
        labels.at[t] = 1;
        ++placed;
    }
    return labels;
}

constexpr size_t FLUSH_SIZE = 1u << 20;

}  // namespace

DisassemblyCounts disassemble_to(std::span<const uint8_t> bytes, const DisassemblyOptions& options, std::string& out,
                                 FlushFn flush, void* context) {
    DisassemblyCounts counts;
    Walker walker(bytes, options, counts);
    Unit u;

    // First walk: the units and the branch targets inside the file.
    std::vector<uint8_t> starts(bytes.size() + 1, 0);
    std::vector<uint32_t> targets;
    for (size_t offset = 0; offset < bytes.size(); offset += u.length) {
        walker.unit_at(offset, u);
        starts[offset] = 1;
        if (u.kind == UNIT_STATEMENT && branch_field(u.d) != nullptr) {
            const uint32_t t = branch_field(u.d)->value - options.origin;
            if (t < bytes.size()) targets.push_back(t);
        }
    }
    const Labels labels = choose_labels(bytes, options, starts, targets);
    counts.labels = static_cast<size_t>(std::count(labels.at.begin(), labels.at.end(), 1));

    // Second walk: the text. Bytes that begin nothing are gathered into dc.b lines up to the
    // next label or unit.
    Writer writer(bytes, options, labels, out);
    writer.heading();
    size_t pending = 0;  // unknown bytes before `offset` not written yet
    auto write_pending = [&](size_t offset) {
        if (pending > 0) writer.data(offset - pending, pending);
        pending = 0;
    };
    for (size_t offset = 0; offset < bytes.size(); offset += u.length) {
        walker.unit_at(offset, u);
        if (labels.at[offset] || u.kind != UNIT_UNKNOWN || pending == BYTES_PER_LINE) write_pending(offset);
        switch (u.kind) {
        case UNIT_STATEMENT:
            writer.statement(offset, u);
            ++counts.statements;
            break;
        case UNIT_FALLBACK:
            writer.fallback(offset, u);
            counts.fallback += u.length;
            break;
        case UNIT_UNKNOWN:
            ++pending;
            ++counts.unknown;
            break;
        }
        if (out.size() >= FLUSH_SIZE) flush(context, out);
    }
    write_pending(bytes.size());
    flush(context, out);
    return counts;
}

std::string disassemble_text(std::span<const uint8_t> bytes, const DisassemblyOptions& options,
                             DisassemblyCounts* counts) {
    std::string text;
    std::string out;
    DisassemblyCounts c = disassemble(bytes, options, out, [&](std::string& chunk) {
        text += chunk;
        chunk.clear();
    });
    if (counts != nullptr) *counts = c;
    return text;
}
