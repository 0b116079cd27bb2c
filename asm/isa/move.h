// The data movement instructions: move.b and move.w/.l as tables of rows in the order of
// testing (register, memory, immediate, stack, string, translate, flags, segment, far-pointer
// and system-register forms), the segment register opcodes, moveq and movem.
#pragma once

#include "asm/isa/kit.h"

// What an operand must be for a row to apply.
enum MoveMatch : uint8_t {
    MM_IMM,
    MM_REG,
    MM_ACC,  // r0 (AL, AX, EAX)
    MM_M0,   // AH, which parse_byte_operand turns into OPK_REG 7
    MM_MEM,
    MM_RM,
    MM_ABS,  // 16- or 32-bit absolute address
    MM_STRSRC,
    MM_STRDST,
    MM_STRSRC16,
    MM_STRDST16,
    MM_STRSRC32,
    MM_STRDST32,
    MM_XLAT,
    MM_SR,
    MM_POP,
    MM_PUSH,
    MM_SREG,
    MM_SREG_NOT_CS,
    MM_PAIR_SR,
    MM_GDTR,
    MM_IDTR,
    MM_LDTR,
    MM_TASKREG,
    MM_CR0,
    MM_CR023,       // the control registers the 486 has
    MM_DR_MOVABLE,  // dr4 and dr5 are not addressable
    MM_TESTREG,
};

// Prefix recipe of a row, emitted after the repeat prefix and before the opcode.
enum MovePrefix : uint8_t {
    MP_NONE,
    MP_66,   // operand-size prefix alone (word/long)
    MP_OP1,  // address size, operand size (word/long), segment of operand 1
    MP_OP2,
    MP_OP1_NO66,  // address size and segment of operand 1; the operation size is fixed
    MP_OP2_NO66,
    MP_STORE,  // address size of the destination string, operand size (ES has no override)
};

// Where the opcode comes from.
enum MoveOpcode : uint8_t {
    MO_FIXED,
    MO_PLUS_REG1,  // opcode + reg_code of operand 1's register
    MO_PLUS_REG2,
    MO_SEG_PUSH,  // by operand 1's segment digit
    MO_SEG_POP,   // by operand 2's segment digit
    MO_SEG_FAR,   // far-pointer load by operand 2's s-digit
};

// What follows the opcode.
enum MoveTail : uint8_t {
    MT_NONE,
    MT_IMM,    // ib / iw / id by size
    MT_ADDR1,  // operand 1's absolute address, dw or dd by its kind
    MT_ADDR2,
    MT_REG1_RM2,  // /r: operand 1's register, r/m operand 2
    MT_REG2_RM1,
    MT_DIGIT_RM1,  // /digit, r/m operand 1
    MT_DIGIT_RM2,
    MT_DIGIT_RM2_IMM,  // /digit, r/m operand 2, then the immediate of operand 1
    MT_SYSREG2_RM1,    // /n with n the digit of operand 2's cr/dr/tr, r/m operand 1
    MT_SYSREG1_RM2,
};

enum MoveRep : uint8_t {
    MR_NONE,
    MR_F2,  // string load and translate
    MR_F3,  // string move and store
};

struct MoveRow {
    MoveMatch src;
    MoveMatch dst;
    uint16_t sizes;  // SZ_ bits of the sizes the row serves
    MoveRep rep;
    MovePrefix prefix;
    MoveOpcode from;
    Opcode opcode;
    MoveTail tail;
    uint8_t digit;     // ModRM reg field of MT_DIGIT_*
    ReportCode check;  // the row's value check (immediate, address, segment register)
    std::string_view intel;
};

// move.b, in the order of testing: the accumulator short forms come before the ModRM forms.
// clang-format off
inline constexpr MoveRow BYTE_ROWS[] = {
    // src        dst          sizes rep      prefix    from          opcode     tail              digit check intel
    {MM_IMM,      MM_REG,      SZ_B, MR_NONE, MP_NONE,  MO_PLUS_REG2, op1(0xB0), MT_IMM,           0, RC_MOVE_B_REG_IMM, "mov"},
    {MM_IMM,      MM_MEM,      SZ_B, MR_NONE, MP_OP2,   MO_FIXED,     op1(0xC6), MT_DIGIT_RM2_IMM, 0, RC_MOVE_B_MEM_IMM, "mov"},
    {MM_ACC,      MM_ABS,      SZ_B, MR_NONE, MP_OP2,   MO_FIXED,     op1(0xA2), MT_ADDR2,         0, RC_MOVE_B_STORE_ADDRESS, "mov"},
    {MM_ABS,      MM_ACC,      SZ_B, MR_NONE, MP_OP1,   MO_FIXED,     op1(0xA0), MT_ADDR1,         0, RC_MOVE_B_LOAD_ADDRESS, "mov"},
    {MM_REG,      MM_RM,       SZ_B, MR_NONE, MP_OP2,   MO_FIXED,     op1(0x88), MT_REG1_RM2,      0, NO_CHECK, "mov"},
    {MM_MEM,      MM_REG,      SZ_B, MR_NONE, MP_OP1,   MO_FIXED,     op1(0x8A), MT_REG2_RM1,      0, NO_CHECK, "mov"},
    {MM_STRSRC,   MM_ACC,      SZ_B, MR_F2,   MP_OP1,   MO_FIXED,     op1(0xAC), MT_NONE,          0, NO_CHECK, "lodsb"},
    {MM_ACC,      MM_STRDST,   SZ_B, MR_F3,   MP_STORE, MO_FIXED,     op1(0xAA), MT_NONE,          0, NO_CHECK, "stosb"},
    {MM_STRSRC16, MM_STRDST16, SZ_B, MR_F3,   MP_OP1,   MO_FIXED,     op1(0xA4), MT_NONE,          0, NO_CHECK, "movsb"},
    {MM_STRSRC32, MM_STRDST32, SZ_B, MR_F3,   MP_OP1,   MO_FIXED,     op1(0xA4), MT_NONE,          0, NO_CHECK, "movsb"},
    {MM_XLAT,     MM_ACC,      SZ_B, MR_F2,   MP_OP1,   MO_FIXED,     op1(0xD7), MT_NONE,          0, NO_CHECK, "xlat"},
    {MM_SR,       MM_M0,       SZ_B, MR_NONE, MP_NONE,  MO_FIXED,     op1(0x9F), MT_NONE,          0, NO_CHECK, "lahf"},
    {MM_M0,       MM_SR,       SZ_B, MR_NONE, MP_NONE,  MO_FIXED,     op1(0x9E), MT_NONE,          0, NO_CHECK, "sahf"},
};
// clang-format on
constexpr ReportCode BYTE_NO_ROW = RC_MOVE_B_OPERANDS;

// move.w and move.l, in the order of testing.
// clang-format off
inline constexpr MoveRow WORD_LONG_ROWS[] = {
    // src          dst             sizes  rep      prefix       from          opcode     tail              digit check intel
    {MM_IMM,        MM_REG,         SZ_WL, MR_NONE, MP_66,       MO_PLUS_REG2, op1(0xB8), MT_IMM,           0, RC_MOVE_W_REG_IMM, "mov"},
    {MM_IMM,        MM_MEM,         SZ_WL, MR_NONE, MP_OP2,      MO_FIXED,     op1(0xC7), MT_DIGIT_RM2_IMM, 0, RC_MOVE_W_MEM_IMM, "mov"},
    {MM_ACC,        MM_ABS,         SZ_WL, MR_NONE, MP_OP2,      MO_FIXED,     op1(0xA3), MT_ADDR2,         0, RC_MOVE_WL_STORE_ADDRESS, "mov"},
    {MM_ABS,        MM_ACC,         SZ_WL, MR_NONE, MP_OP1,      MO_FIXED,     op1(0xA1), MT_ADDR1,         0, RC_MOVE_WL_LOAD_ADDRESS, "mov"},
    {MM_REG,        MM_RM,          SZ_WL, MR_NONE, MP_OP2,      MO_FIXED,     op1(0x89), MT_REG1_RM2,      0, NO_CHECK, "mov"},
    {MM_MEM,        MM_REG,         SZ_WL, MR_NONE, MP_OP1,      MO_FIXED,     op1(0x8B), MT_REG2_RM1,      0, NO_CHECK, "mov"},
    {MM_STRSRC,     MM_ACC,         SZ_WL, MR_F2,   MP_OP1,      MO_FIXED,     op1(0xAD), MT_NONE,          0, NO_CHECK, "lodsw/lodsd"},
    {MM_ACC,        MM_STRDST,      SZ_WL, MR_F3,   MP_STORE,    MO_FIXED,     op1(0xAB), MT_NONE,          0, NO_CHECK, "stosw/stosd"},
    {MM_STRSRC16,   MM_STRDST16,    SZ_WL, MR_F3,   MP_OP1,      MO_FIXED,     op1(0xA5), MT_NONE,          0, NO_CHECK, "movsw/movsd"},
    {MM_STRSRC32,   MM_STRDST32,    SZ_WL, MR_F3,   MP_OP1,      MO_FIXED,     op1(0xA5), MT_NONE,          0, NO_CHECK, "movsw/movsd"},
    {MM_GDTR,       MM_MEM,         SZ_WL, MR_NONE, MP_OP2,      MO_FIXED,     op2(0x01), MT_DIGIT_RM2,     0, NO_CHECK, "sgdt"},
    {MM_IDTR,       MM_MEM,         SZ_WL, MR_NONE, MP_OP2,      MO_FIXED,     op2(0x01), MT_DIGIT_RM2,     1, NO_CHECK, "sidt"},
    {MM_MEM,        MM_GDTR,        SZ_WL, MR_NONE, MP_OP1,      MO_FIXED,     op2(0x01), MT_DIGIT_RM1,     2, NO_CHECK, "lgdt"},
    {MM_MEM,        MM_IDTR,        SZ_WL, MR_NONE, MP_OP1,      MO_FIXED,     op2(0x01), MT_DIGIT_RM1,     3, NO_CHECK, "lidt"},
    {MM_MEM,        MM_PAIR_SR,     SZ_WL, MR_NONE, MP_OP1,      MO_SEG_FAR,   Opcode{},  MT_REG2_RM1,      0, RC_FAR_LOAD_SEGMENT, "lds/les/lfs/lgs/lss"},
    {MM_POP,        MM_REG,         SZ_WL, MR_NONE, MP_66,       MO_PLUS_REG2, op1(0x58), MT_NONE,          0, NO_CHECK, "pop"},
    {MM_REG,        MM_PUSH,        SZ_WL, MR_NONE, MP_66,       MO_PLUS_REG1, op1(0x50), MT_NONE,          0, NO_CHECK, "push"},
    {MM_POP,        MM_MEM,         SZ_WL, MR_NONE, MP_OP2,      MO_FIXED,     op1(0x8F), MT_DIGIT_RM2,     0, NO_CHECK, "pop"},
    {MM_MEM,        MM_PUSH,        SZ_WL, MR_NONE, MP_OP1,      MO_FIXED,     op1(0xFF), MT_DIGIT_RM1,     6, NO_CHECK, "push"},
    {MM_POP,        MM_SR,          SZ_WL, MR_NONE, MP_66,       MO_FIXED,     op1(0x9D), MT_NONE,          0, NO_CHECK, "popf/popfd"},
    {MM_SR,         MM_PUSH,        SZ_WL, MR_NONE, MP_66,       MO_FIXED,     op1(0x9C), MT_NONE,          0, NO_CHECK, "pushf/pushfd"},
    {MM_IMM,        MM_PUSH,        SZ_WL, MR_NONE, MP_66,       MO_FIXED,     op1(0x68), MT_IMM,           0, RC_MOVE_W_PUSH_IMM, "push"},
    {MM_SREG,       MM_PUSH,        SZ_WL, MR_NONE, MP_66,       MO_SEG_PUSH,  Opcode{},  MT_NONE,          0, RC_PUSH_SEGMENT, "push"},
    {MM_POP,        MM_SREG,        SZ_WL, MR_NONE, MP_66,       MO_SEG_POP,   Opcode{},  MT_NONE,          0, RC_POP_SEGMENT, "pop"},
    {MM_SREG,       MM_RM,          SZ_WL, MR_NONE, MP_OP2,      MO_FIXED,     op1(0x8C), MT_REG1_RM2,      0, NO_CHECK, "mov"},
    // CS cannot be loaded by MOV; the segment register move is 16 bits whatever the size.
    {MM_RM,         MM_SREG_NOT_CS, SZ_WL, MR_NONE, MP_OP1_NO66, MO_FIXED,     op1(0x8E), MT_REG2_RM1,      0, NO_CHECK, "mov"},
    // Moves with the control, debug and test registers always work on 32 bits: no prefix.
    {MM_REG,        MM_CR023,       SZ_L,  MR_NONE, MP_NONE,     MO_FIXED,     op2(0x22), MT_SYSREG2_RM1,   0, NO_CHECK, "mov"},
    {MM_CR023,      MM_REG,         SZ_L,  MR_NONE, MP_NONE,     MO_FIXED,     op2(0x20), MT_SYSREG1_RM2,   0, NO_CHECK, "mov"},
    {MM_REG,        MM_DR_MOVABLE,  SZ_L,  MR_NONE, MP_NONE,     MO_FIXED,     op2(0x23), MT_SYSREG2_RM1,   0, NO_CHECK, "mov"},
    {MM_DR_MOVABLE, MM_REG,         SZ_L,  MR_NONE, MP_NONE,     MO_FIXED,     op2(0x21), MT_SYSREG1_RM2,   0, NO_CHECK, "mov"},
    {MM_REG,        MM_TESTREG,     SZ_L,  MR_NONE, MP_NONE,     MO_FIXED,     op2(0x26), MT_SYSREG2_RM1,   0, NO_CHECK, "mov"},
    {MM_TESTREG,    MM_REG,         SZ_L,  MR_NONE, MP_NONE,     MO_FIXED,     op2(0x24), MT_SYSREG1_RM2,   0, NO_CHECK, "mov"},
    // The 16-bit system registers: SLDT, LLDT, SMSW, LMSW, STR, LTR.
    {MM_LDTR,       MM_RM,          SZ_W,  MR_NONE, MP_OP2_NO66, MO_FIXED,     op2(0x00), MT_DIGIT_RM2,     0, NO_CHECK, "sldt"},
    {MM_RM,         MM_LDTR,        SZ_W,  MR_NONE, MP_OP1_NO66, MO_FIXED,     op2(0x00), MT_DIGIT_RM1,     2, NO_CHECK, "lldt"},
    {MM_CR0,        MM_RM,          SZ_W,  MR_NONE, MP_OP2_NO66, MO_FIXED,     op2(0x01), MT_DIGIT_RM2,     4, NO_CHECK, "smsw"},
    {MM_RM,         MM_CR0,         SZ_W,  MR_NONE, MP_OP1_NO66, MO_FIXED,     op2(0x01), MT_DIGIT_RM1,     6, NO_CHECK, "lmsw"},
    {MM_TASKREG,    MM_RM,          SZ_W,  MR_NONE, MP_OP2_NO66, MO_FIXED,     op2(0x00), MT_DIGIT_RM2,     1, NO_CHECK, "str"},
    {MM_RM,         MM_TASKREG,     SZ_W,  MR_NONE, MP_OP1_NO66, MO_FIXED,     op2(0x00), MT_DIGIT_RM1,     3, NO_CHECK, "ltr"},
};
// clang-format on
constexpr ReportCode WORD_LONG_NO_ROW = RC_MOVE_WL_OPERANDS;

// Segment register opcodes by segment digit; len 0 marks a register without that form.
struct SegOpcodes {
    Opcode push, pop, far_load;
};
inline constexpr std::array<SegOpcodes, 8> SEG_OPCODES = {{
    {op1(0x1E), op1(0x1F), op1(0xC5)},  // 0 DS
    {op1(0x06), op1(0x07), op1(0xC4)},  // 1 ES
    {op2(0xA0), op2(0xA1), op2(0xB4)},  // 2 FS
    {op2(0xA8), op2(0xA9), op2(0xB5)},  // 3 GS
    {Opcode{}, Opcode{}, Opcode{}},     // 4 none
    {Opcode{}, Opcode{}, Opcode{}},     // 5 none
    {op1(0x0E), Opcode{}, Opcode{}},    // 6 CS: neither popped nor loaded
    {op1(0x16), op1(0x17), op2(0xB2)},  // 7 SS
}};

// The two move.l forms named by operand words rather than operands.
struct WordForm {
    const char* first;
    const char* second;
    Opcode opcode;
    std::string_view intel;
};
inline constexpr WordForm WORD_FORMS[] = {
    {"timestampcounter", "r1|r0", op2(0x31), "rdtsc"},
    {"cpuid", "r3|r2|r1|r0", op2(0xA2), "cpuid"},
};

// The words of the family: move and its table of rows, moveq and movem.
enum MoveKind : uint8_t {
    MK_MOVE,
    MK_MOVEQ,  // PUSH of a sign-extended byte
    MK_MOVEM,  // PUSHA and POPA
};

struct MoveWordRow {
    WordSpec words;
    std::string_view intel;  // move: the name of most of its forms; each form's row names its own
    MoveKind kind;
};

inline constexpr MoveWordRow MOVE_WORD_ROWS[] = {
    {{"move", SZ_BWL}, "mov", MK_MOVE},
    {{"moveq", SZ_WL}, "push", MK_MOVEQ},
    {{"movem", SZ_WL}, "pusha/popa/pushad/popad", MK_MOVEM},
};

constexpr uint8_t PUSH_BYTE_IMM_OPCODE = 0x6A;  // moveq
constexpr uint8_t PUSHA_OPCODE = 0x60;
constexpr uint8_t POPA_OPCODE = 0x61;
constexpr uint8_t NOP_OPCODE = 0x90;

void isa_move(AsmState& a, const StatementWord& w);
