// The processor's numbers the encoders name: the logical registers with a role of their own,
// segment digits, and the prefix and escape bytes.
#pragma once

#include <cstdint>

// Logical register numbers (r0..r7 = EAX, EDX, ECX, EBX, EBP, ESI, EDI, ESP); reg_code maps
// them to the processor's codes.
enum LogicalRegister : int32_t {
    REG_ACC = 0,     // r0: AL, AX, EAX
    REG_DX = 1,      // r1: the port register of in and out, the high half of r1|r0
    REG_COUNT = 2,   // r2: CL, CX, ECX, the shift count and loop counter
    REG_BX = 3,      // r3: the base of the translate forms
    REG_FRAME = 4,   // r4: EBP, BP, the frame pointer; no base without a displacement
    REG_SOURCE = 5,  // r5: ESI, the source string
    REG_DEST = 6,    // r6: EDI, the destination string
    REG_STACK = 7,   // r7: ESP, never an index
    REG_AH = 7,      // m0 read as a byte register: AH shares ESP's code
    REG_LAST = 7,
};

// Segment digits of {sN} and sN.
enum SegmentDigit : uint32_t {
    SEG_DS = 0,
    SEG_ES = 1,
    SEG_FS = 2,
    SEG_GS = 3,
    SEG_CS = 6,
    SEG_SS = 7,
};

// Prefix bytes, in the order an instruction carries them: lock or repeat, address size,
// operand size, segment override.
constexpr uint8_t PFX_LOCK = 0xF0;
constexpr uint8_t PFX_REPNE = 0xF2;
constexpr uint8_t PFX_REP = 0xF3;
constexpr uint8_t PFX_ADDRESS_SIZE = 0x67;
constexpr uint8_t PFX_OPERAND_SIZE = 0x66;

// The first byte of every two-byte opcode.
constexpr uint8_t OPCODE_ESCAPE = 0x0F;
