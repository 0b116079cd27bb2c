// The shape of any x86 instruction of 16- and 32-bit code, whether the language has a statement
// for it or not: its length (all prefixes, x87, the 0F, 0F 38 and 0F 3A maps, VEX and EVEX forms),
// where control goes after it, and its usual Intel-syntax name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum OpcodeMap : uint8_t { MAP_ONE, MAP_0F, MAP_0F38, MAP_0F3A };

enum Flow : uint8_t {
    FLOW_NEXT,    // on to the next instruction
    FLOW_BRANCH,  // to the target or on (conditional branches, loops)
    FLOW_JUMP,    // to the target only, or nowhere known (a jump through an operand)
    FLOW_CALL,    // to the target, and back to the next instruction (maybe)
    FLOW_END,     // nowhere known: returns, ud2
};

struct InsnShape {
    uint8_t length = 0;  // 0: the bytes begin no instruction
    OpcodeMap map = MAP_ONE;
    uint8_t opcode = 0;
    uint8_t modrm = 0;
    uint8_t mandatory = 0;  // the SSE prefix: 0 none, 1 66, 2 F3, 3 F2
    bool vex = false;       // a VEX or EVEX form (its name takes a 'v')
    bool op32 = false;      // 32-bit operand size (popad rather than popa)
    Flow flow = FLOW_NEXT;
    bool has_target = false;  // a relative branch or a far pointer's offset
    uint32_t target = 0;
};

// The shape of the instruction at p (avail bytes, at `address`); false when the bytes begin no
// instruction (an undefined opcode, or one cut off by the end or the 15-byte limit).
bool shape_instruction(bool seg32, const uint8_t* p, size_t avail, uint32_t address, InsnShape& out);

// "fstp", "popa", "movaps", "vpxor" ...; "(undefined)" where no name is known.
std::string_view intel_name(const InsnShape& s);
