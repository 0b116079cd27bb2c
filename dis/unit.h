// One unit of the source at an offset: an instruction written as the statement the assembler
// proves to give its bytes, or as dc.b where no statement does (the whole instruction, named),
// or nothing where the bytes begin no instruction.
#pragma once

#include <memory>
#include <span>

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
    bool decoded = false;  // d holds a statement (for a fallback: the one that did not prove)
    Decoded d;
    InsnShape shape;
};

class Prover;

class UnitReader {
public:
    UnitReader(std::span<const uint8_t> bytes, const Layout& layout, DisassemblyCounts& counts);
    ~UnitReader();
    void read(size_t offset, Unit& u);

private:
    std::span<const uint8_t> bytes_;
    const Layout& layout_;
    DisassemblyCounts& counts_;
    std::unique_ptr<Prover> provers_[2];  // seg16, seg32
};
