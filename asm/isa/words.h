// The statement words: every mnemonic and directive with the family that encodes it, the
// operation within that family, the size suffix and, for b<cc> and s<cc>.b, the condition.
#pragma once

#include <cstdint>
#include <string_view>

#include "asm/core/state.h"

// The instruction families: each is a table of rows with one walker. ORDER dispatch.
enum Family : uint8_t {
    FAM_DIRECTIVE,
    FAM_ALU,       // two-operand arithmetic and logic with their quick forms, tst
    FAM_RM_DIGIT,  // one register or memory operand under an opcode digit
    FAM_REG_RM,    // a register with a register or memory operand
    FAM_FIXED,     // no operands, or operands that name fixed registers
    FAM_MOVE,      // data movement
    FAM_BRANCH,    // control transfer
    FAM_SHIFT,     // shifts and rotates
    FAM_BIT,       // bit test and modify
    FAM_MULDIV,    // multiply and divide
    FAM_PORT,      // port input and output
};

// The size suffix of a statement word.
enum WordSize : uint8_t {
    WS_NONE,
    WS_B,
    WS_W,
    WS_L,
    WS_BW,
    WS_BL,
    WS_WL,
    WS_WW,
    WS_LL,
    WS_W_,  // big-endian word data
    WS_L_,  // big-endian long data
};

enum DirectiveOp : uint8_t {
    DIR_DC_B,
    DIR_DC_BW,
    DIR_DC_W,
    DIR_DC_W_,
    DIR_DC_L,
    DIR_DC_L_,
    DIR_BLK,
    DIR_EVEN,
    DIR_EVEN4,
    DIR_EVEN16,
    DIR_EVENCOM,
    DIR_ODD,
    DIR_LIST,
    DIR_NOLIST,
    DIR_SEG16,
    DIR_SEG32,
    DIR_LABEL_BLOCK,
};

enum AluOp : uint8_t {
    ALU_ADD,
    ALU_ADDC,
    ALU_SUB,
    ALU_SUBC,
    ALU_AND,
    ALU_OR,
    ALU_EOR,
    ALU_CMP,
    ALU_TST,
    ALU_ADDQ,
    ALU_ADDCQ,
    ALU_SUBQ,
    ALU_SUBCQ,
    ALU_ANDQ,
    ALU_ORQ,
    ALU_EORQ,
    ALU_CMPQ,
};

enum RmDigitOp : uint8_t {
    RMD_INC,
    RMD_DEC,
    RMD_NEG,
    RMD_NOT,
    RMD_SCC,
    RMD_VERR,
    RMD_VERW,
    RMD_INVL_TLB,
    RMD_PREFETCH,
};

enum RegRmOp : uint8_t {
    RR_MOVS,
    RR_MOVU,
    RR_XADD,
    RR_LEA,
    RR_LDSL,
    RR_LAR,
    RR_CHK,
    RR_BSCF,
    RR_BSCR,
    RR_ARPL,
    RR_EXG,
    RR_CAS,
};

enum FixedOp : uint8_t {
    FIX_NOP,
    FIX_HALT,
    FIX_WAIT,
    FIX_TRAPV,
    FIX_INVL_CACHE,
    FIX_INVL_CACHE_WB,
    FIX_RTE,
    FIX_ADJ_DEC_ADD,
    FIX_ADJ_DEC_SUB,
    FIX_ADJ_ASC_ADD,
    FIX_ADJ_ASC_SUB,
    FIX_ADJ_ASC_MUL,
    FIX_ADJ_ASC_DIV,
    FIX_UNLK,
    FIX_BSWAP,
    FIX_EXT,
    FIX_LINK,
};

enum MoveOp : uint8_t {
    MOVE_MOVE,
    MOVE_MOVEQ,
    MOVE_MOVEM,
};

enum BranchOp : uint8_t {
    BRANCH_BCC,
    BRANCH_BR,
    BRANCH_BSR,
    BRANCH_DBF,
    BRANCH_DBEQ,
    BRANCH_DBNE,
    BRANCH_BEQR2W,
    BRANCH_BEQR2L,
    BRANCH_JMP,
    BRANCH_JSR,
    BRANCH_RTS,
    BRANCH_TRAP,
};

enum ShiftOp : uint8_t {
    SHIFT_ASL,
    SHIFT_ASR,
    SHIFT_LSL,
    SHIFT_LSR,
    SHIFT_ROL,
    SHIFT_ROR,
    SHIFT_ROCL,
    SHIFT_ROCR,
    SHIFT_DSL,
    SHIFT_DSR,
};

enum BitOp : uint8_t {
    BIT_BTST,
    BIT_BSET,
    BIT_BCLR,
    BIT_BCHG,
};

enum MulDivOp : uint8_t {
    MD_MULS,
    MD_MULU,
    MD_DIVS,
    MD_DIVU,
    MD_MULSQ,
};

enum PortOp : uint8_t {
    PORT_IN,
    PORT_OUT,
};

struct StatementWord {
    std::string_view word;
    Family family;
    uint8_t op;  // the family's operation enum
    WordSize size;
    uint8_t cond;  // processor condition number 0..15 of b<cc> and s<cc>.b
};

// The statement word of that spelling, or nullptr.
const StatementWord* find_statement_word(std::string_view word);
// All statement words in alphabetical order.
std::string_view statement_word_at(int32_t index);
int32_t statement_word_count();

// A new pass starts in the 16-bit segment mode.
void isa_start_pass(AsmState& a);
// Stops the run with "Unbekannter Opcode" and the code of the word's first character.
[[noreturn]] void unknown_statement_word(AsmState& a);
