// A flat binary as a source of the assembler's language that assembles back into the same
// bytes: statements where the bytes are one the assembler writes, dc.b everywhere else, labels
// at branch targets within the assembler's limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <vector>

// The segment mode from a file offset on.
struct ModeSwitch {
    uint32_t offset;
    bool seg32;
};

struct DisassemblyOptions {
    bool seg32 = false;             // the mode at offset 0
    std::vector<ModeSwitch> modes;  // further changes of the mode, in any order
    std::vector<uint32_t> entries;  // where the code starts (offsets); none: offset 0
    uint32_t origin = 0;            // the address of the first byte
    bool listing = false;           // offset and bytes of each statement in a trailing comment
    bool symbols = true;            // addresses inside the binary written as labels
    bool sweep = false;             // every byte read as code, one instruction after another
    std::string name;               // the input's name, for the heading comment
};

// What a run found, for the caller and the tests.
struct DisassemblyCounts {
    size_t statements = 0;  // instructions written as statements
    size_t proven = 0;      // forms checked with the assembler (the others were known already)
    size_t fallback = 0;    // bytes of instructions written as dc.b (no statement gives them)
    size_t unknown = 0;     // bytes written as data (no instruction, or none the traversal reached)
    size_t labels = 0;
};

// Appends the source to `out`, flushing it through `flush` whenever it grows large.
template <typename Flush>
DisassemblyCounts disassemble(std::span<const uint8_t> bytes, const DisassemblyOptions& options, std::string& out,
                              Flush flush);

// The engine behind the template, with the flush as a plain callback.
using FlushFn = void (*)(void* context, std::string& out);
DisassemblyCounts disassemble_to(std::span<const uint8_t> bytes, const DisassemblyOptions& options, std::string& out,
                                 FlushFn flush, void* context);

template <typename Flush>
DisassemblyCounts disassemble(std::span<const uint8_t> bytes, const DisassemblyOptions& options, std::string& out,
                              Flush flush) {
    return disassemble_to(
        bytes, options, out, [](void* c, std::string& o) { (*static_cast<Flush*>(c))(o); }, &flush);
}

// The whole source in one string.
std::string disassemble_text(std::span<const uint8_t> bytes, const DisassemblyOptions& options,
                             DisassemblyCounts* counts = nullptr);
