// One unit of the source at an offset: an instruction written as the statement the assembler
// proves to give its bytes, or as dc.b where no statement does (the whole instruction, named),
// or nothing where the bytes begin no instruction.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "dis/decode.h"
#include "dis/layout.h"
#include "dis/length.h"

enum UnitKind : uint8_t {
    UNIT_STATEMENT,  // written as the decoded statement
    UNIT_FALLBACK,   // an instruction that no statement gives: dc.b, commented with its name
    UNIT_NONE,       // the bytes begin no instruction
};

struct Unit {
    UnitKind kind = UNIT_NONE;
    uint8_t length = 0;
    bool decoded = false;  // a statement (for a fallback: the one that did not prove) is known
    InsnShape shape;
    // The statement, once UnitReader::statement has written it.
    Decoded d;
    // Where it comes from: the form it shares with other instructions, or its own decoding.
    size_t offset = 0;
    uint32_t form = 0;
    bool written = false;
};

class FormCache;

class UnitReader {
public:
    // `cache_forms` false decodes every instruction on its own (the tests compare both ways).
    UnitReader(std::span<const uint8_t> bytes, const Layout& layout, DisassemblyCounts& counts,
               bool cache_forms = true);
    ~UnitReader();
    // The unit's kind, length and shape; its statement only when asked for.
    void read(size_t offset, Unit& u);
    // The same for an offset read before, without the shape where the unit is a statement of a
    // known form (the passes after the traversal need no more of it).
    void read_again(size_t offset, Unit& u);
    // The statement of a unit that has one (u.decoded).
    const Decoded& statement(Unit& u);
    // The address-like values of a statement (kind, width, value; not their places in the text),
    // and its text as far as its words go, without writing it.
    struct Fields {
        std::array<Field, 3> list;
        uint8_t count = 0;
        std::string_view words;
    };
    void fields(Unit& u, Fields& out);

private:
    std::span<const uint8_t> bytes_;
    const Layout& layout_;
    DisassemblyCounts& counts_;
    bool cache_forms_;
    std::unique_ptr<FormCache> cache_;
    // Per offset where a statement of a known form was read: 1 + its form, and its length.
    std::vector<uint32_t> form_at_;
};
