// Register numbering and the bytes around an opcode: address-size, operand-size and segment
// prefixes, and the ModRM byte with its SIB byte and displacement for every r/m kind.
#include "asm/operand/encode.h"

#include <array>

#include "asm/core/report.h"

namespace {

// ORDER: logical r0..r7 -> EAX, EDX, ECX, EBX, EBP, ESI, EDI, ESP.
constexpr int32_t REG_CODES[8] = {0, 2, 1, 3, 5, 6, 7, 4};

// The r/m and SIB numbers with a meaning of their own in 32-bit addresses: r/m 4 says a SIB byte
// follows, r/m 5 with mod 00 an address without base; SIB 0x24 is ESP alone, base 5 with mod
// 00 an index without base.
constexpr int32_t RM_SIB_FOLLOWS = 4;
constexpr int32_t RM_ABSOLUTE32 = 5;
constexpr int32_t RM_ABSOLUTE16 = 6;
constexpr uint8_t SIB_ESP_ALONE = 0x24;
constexpr int32_t SIB_NO_BASE = 5;

// Override prefix of each segment digit; 0 where the digit names no segment.
constexpr uint8_t SEGMENT_PREFIXES[8] = {0x3E, 0x26, 0x64, 0x65, 0, 0, 0x2E, 0x36};

// How the r/m part of a kind is laid out.
enum RmShape : uint8_t {
    RM_NONE,
    RM_REG,         // register in r/m, mod 11
    RM_ABS16,       // r/m 6 with mod 00 and a 16-bit address
    RM_BASE16,      // SI, DI, BP or BX
    RM_PAIR16,      // BX/BP plus SI/DI
    RM_ABS32,       // r/m 5 with mod 00 and a 32-bit address
    RM_BASE32,      // one base register; ESP needs a SIB byte
    RM_SIB,         // SIB byte with base and index
    RM_SIB_NOBASE,  // SIB byte with an index and no base: base field 5, mod 00, 32-bit displacement
};

enum DispSize : uint8_t {
    DS_NONE,
    DS_BYTE,   // -128..127
    DS_WORD,   // -32768..32767
    DS_ABS16,  // 0..65535
    DS_DWORD,  // not checked
};

struct RmRule {
    RmShape shape;
    uint8_t mod;    // 0x00, 0x40, 0x80 or 0xC0
    uint8_t scale;  // SIB scale bits, already shifted to bits 6..7
    DispSize disp;
    ReportCode bad_reg;  // 16-bit forms: base or pair without an r/m number
    ReportCode range;    // displacement out of range
};

// ORDER OperandKind, kinds 0..30.
// clang-format off
constexpr RmRule RM_RULES[31] = {
    {}, {}, {},                                                                                  // 0, OPK_NONE, OPK_HREG
    {RM_REG,        0xC0, 0,    DS_NONE,  NO_CHECK,                 NO_CHECK},                   // 3 OPK_REG
    {RM_ABS16,      0x00, 0,    DS_ABS16, NO_CHECK,                 RC_MODRM_ABS16_RANGE},       // 4 OPK_M16_ABS
    {RM_BASE16,     0x00, 0,    DS_NONE,  RC_MODRM_M16_BASE,        NO_CHECK},                   // 5 OPK_M16_B
    {RM_PAIR16,     0x00, 0,    DS_NONE,  RC_MODRM_M16_PAIR,        NO_CHECK},                   // 6 OPK_M16_BI
    {RM_BASE16,     0x40, 0,    DS_BYTE,  RC_MODRM_M16_D8_BASE,     RC_MODRM_M16_D8_RANGE},      // 7 OPK_M16_B_D8
    {RM_PAIR16,     0x40, 0,    DS_BYTE,  RC_MODRM_M16_BI_D8_PAIR,  RC_MODRM_M16_BI_D8_RANGE},   // 8 OPK_M16_BI_D8
    {RM_BASE16,     0x80, 0,    DS_WORD,  RC_MODRM_M16_D16_BASE,    RC_MODRM_M16_D16_RANGE},     // 9 OPK_M16_B_D16
    {RM_PAIR16,     0x80, 0,    DS_WORD,  RC_MODRM_M16_BI_D16_PAIR, RC_MODRM_M16_BI_D16_RANGE},  // 10 OPK_M16_BI_D16
    {RM_ABS32,      0x00, 0,    DS_DWORD, NO_CHECK,                 NO_CHECK},                   // 11 OPK_M32_ABS
    {RM_BASE32,     0x00, 0,    DS_NONE,  NO_CHECK,                 NO_CHECK},                   // 12 OPK_M32_B
    {RM_BASE32,     0x40, 0,    DS_BYTE,  NO_CHECK,                 RC_MODRM_M32_D8_RANGE},      // 13 OPK_M32_B_D8
    {RM_BASE32,     0x80, 0,    DS_DWORD, NO_CHECK,                 NO_CHECK},                   // 14 OPK_M32_B_D32
    {RM_SIB,        0x00, 0x00, DS_NONE,  NO_CHECK,                 NO_CHECK},                   // 15 OPK_M32_BI
    {RM_SIB,        0x00, 0x40, DS_NONE,  NO_CHECK,                 NO_CHECK},                   // 16 OPK_M32_BI2
    {RM_SIB,        0x00, 0x80, DS_NONE,  NO_CHECK,                 NO_CHECK},                   // 17 OPK_M32_BI4
    {RM_SIB,        0x00, 0xC0, DS_NONE,  NO_CHECK,                 NO_CHECK},                   // 18 OPK_M32_BI8
    {RM_SIB_NOBASE, 0x00, 0x00, DS_DWORD, NO_CHECK,                 NO_CHECK},                   // 19 OPK_M32_I1_D32
    {RM_SIB_NOBASE, 0x00, 0x40, DS_DWORD, NO_CHECK,                 NO_CHECK},                   // 20 OPK_M32_I2_D32
    {RM_SIB_NOBASE, 0x00, 0x80, DS_DWORD, NO_CHECK,                 NO_CHECK},                   // 21 OPK_M32_I4_D32
    {RM_SIB_NOBASE, 0x00, 0xC0, DS_DWORD, NO_CHECK,                 NO_CHECK},                   // 22 OPK_M32_I8_D32
    {RM_SIB,        0x40, 0x00, DS_BYTE,  NO_CHECK,                 RC_MODRM_M32_BI_D8_RANGE},   // 23 OPK_M32_BI_D8
    {RM_SIB,        0x40, 0x40, DS_BYTE,  NO_CHECK,                 RC_MODRM_M32_BI2_D8_RANGE},  // 24 OPK_M32_BI2_D8
    {RM_SIB,        0x40, 0x80, DS_BYTE,  NO_CHECK,                 RC_MODRM_M32_BI4_D8_RANGE},  // 25 OPK_M32_BI4_D8
    {RM_SIB,        0x40, 0xC0, DS_BYTE,  NO_CHECK,                 RC_MODRM_M32_BI8_D8_RANGE},  // 26 OPK_M32_BI8_D8
    {RM_SIB,        0x80, 0x00, DS_DWORD, NO_CHECK,                 NO_CHECK},                   // 27 OPK_M32_BI_D32
    {RM_SIB,        0x80, 0x40, DS_DWORD, NO_CHECK,                 NO_CHECK},                   // 28 OPK_M32_BI2_D32
    {RM_SIB,        0x80, 0x80, DS_DWORD, NO_CHECK,                 NO_CHECK},                   // 29 OPK_M32_BI4_D32
    {RM_SIB,        0x80, 0xC0, DS_DWORD, NO_CHECK,                 NO_CHECK},                   // 30 OPK_M32_BI8_D32
};
// clang-format on

// The processor's 16-bit r/m number of a base register (logical r3..r6 = BX, BP, SI, DI),
// -1 where there is none. BP alone (r/m 6) exists only with a displacement.
int32_t rm16_base(int32_t reg, bool bp_allowed) {
    switch (reg) {
    case REG_BX: return 7;
    case REG_FRAME: return bp_allowed ? 6 : -1;
    case REG_SOURCE: return 4;
    case REG_DEST: return 5;
    default: return -1;
    }
}

// BX+SI 0, BX+DI 1, BP+SI 2, BP+DI 3.
int32_t rm16_pair(int32_t base, int32_t index) {
    if ((base != REG_BX && base != REG_FRAME) || (index != REG_SOURCE && index != REG_DEST)) return -1;
    return (base - REG_BX) * 2 + (index - REG_SOURCE);
}

void put_displacement(CodeUnits& u, const RmRule& rule, int32_t d) {
    switch (rule.disp) {
    case DS_NONE: return;
    case DS_BYTE:
        if (d < -128 || d > 127) stop_after(u, rule.range);
        put_byte(u, d);
        return;
    case DS_WORD:
        if (d < -32768 || d > 32767) stop_after(u, rule.range);
        put_word(u, d);
        return;
    case DS_ABS16:
        if (d < 0 || d > 0xFFFF) stop_after(u, rule.range);
        put_word(u, d);
        return;
    case DS_DWORD: put_dword(u, d); return;
    }
}

constexpr bool has_address_size16(uint32_t kind) {
    return is_mem16_kind(kind) || kind == OPK_STRDST16 || kind == OPK_STRSRC16 || kind == OPK_XLAT16;
}

constexpr bool has_address_size32(uint32_t kind) {
    return is_mem32_kind(kind) || kind == OPK_STRDST32 || kind == OPK_STRSRC32 || kind == OPK_XLAT32;
}

constexpr bool takes_segment(uint32_t kind) {
    return is_mem_kind(kind) || kind == OPK_STRSRC16 || kind == OPK_STRSRC32 || kind == OPK_XLAT16 ||
           kind == OPK_XLAT32;
}

// The prefixes an operand kind can take, one lookup per operand.
enum KindPrefixes : uint8_t {
    KP_ADDRESS16 = 1,  // a 16-bit address: the address-size prefix in seg32 mode
    KP_ADDRESS32 = 2,  // a 32-bit address: the prefix in seg16 mode
    KP_SEGMENT = 4,    // reads memory through a segment that can be overridden
};

constexpr uint32_t KIND_COUNT = OPK_SREG + 1;

struct KindPrefixTable {
    std::array<uint8_t, KIND_COUNT> bits;
};

constexpr KindPrefixTable make_kind_prefixes() {
    KindPrefixTable t{};
    for (uint32_t k = 0; k < KIND_COUNT; ++k)
        t.bits[k] =
            static_cast<uint8_t>((has_address_size16(k) ? KP_ADDRESS16 : 0) |
                                 (has_address_size32(k) ? KP_ADDRESS32 : 0) | (takes_segment(k) ? KP_SEGMENT : 0));
    return t;
}

constexpr KindPrefixTable KIND_PREFIXES = make_kind_prefixes();

// The prefix a segment digit asks for, by whether the operand has a stack base: the processor
// defaults to SS for a base of EBP, BP or ESP and to DS otherwise; the source defaults to DS
// everywhere, so a prefix is needed exactly where the two differ.
constexpr uint8_t DEFAULT_SEGMENT = 0;
constexpr uint8_t NO_SEGMENT = 1;  // the digit names no segment

struct SegmentOverrides {
    std::array<std::array<uint8_t, 8>, 2> prefix;  // [stack base][digit]
};

constexpr SegmentOverrides make_segment_overrides() {
    SegmentOverrides t{};
    for (uint32_t stack = 0; stack < 2; ++stack) {
        for (uint32_t digit = 0; digit < 8; ++digit) {
            uint8_t prefix = SEGMENT_PREFIXES[digit] == 0 ? NO_SEGMENT : SEGMENT_PREFIXES[digit];
            if (digit == SEG_DS && stack == 0) prefix = DEFAULT_SEGMENT;
            if (digit == SEG_SS && stack == 1) prefix = DEFAULT_SEGMENT;
            t.prefix[stack][digit] = prefix;
        }
    }
    return t;
}

constexpr SegmentOverrides SEGMENT_OVERRIDES = make_segment_overrides();

uint32_t kind_prefixes(uint32_t kind) { return kind < KIND_COUNT ? KIND_PREFIXES.bits[kind] : 0; }

}  // namespace

int32_t reg_code(int32_t logical) { return REG_CODES[static_cast<uint32_t>(logical) & 7u]; }

void put_address_size_prefix(CodeUnits& u, const OperandDesc& op) {
    if (kind_prefixes(op.kind) & (u.a.seg32 ? KP_ADDRESS16 : KP_ADDRESS32)) put_byte(u, PFX_ADDRESS_SIZE);
}

void put_segment_prefix(CodeUnits& u, const OperandDesc& op) {
    if (!(kind_prefixes(op.kind) & KP_SEGMENT)) return;
    const bool stack_base = op.reg == REG_FRAME || op.reg == REG_STACK;
    const uint8_t prefix = op.seg < 8 ? SEGMENT_OVERRIDES.prefix[stack_base ? 1 : 0][op.seg] : NO_SEGMENT;
    if (prefix == DEFAULT_SEGMENT) return;
    if (prefix == NO_SEGMENT) stop_after(u, RC_SEGMENT_DIGIT);
    put_byte(u, prefix);
}

void put_modrm(CodeUnits& u, int32_t reg_field, const OperandDesc& op) {
    if (!is_rm_kind(op.kind)) stop_after(u, RC_MODRM_NOT_RM);
    const RmRule& rule = RM_RULES[op.kind];
    const int32_t head = rule.mod + ((reg_field & 7) << 3);
    switch (rule.shape) {
    case RM_REG: put_byte(u, head + reg_code(op.reg)); break;
    case RM_ABS16: put_byte(u, head + RM_ABSOLUTE16); break;
    case RM_BASE16:
    case RM_PAIR16: {
        const int32_t rm = rule.shape == RM_BASE16 ? rm16_base(op.reg, rule.mod != 0) : rm16_pair(op.reg, op.index);
        if (rm < 0) stop_after(u, rule.bad_reg);
        put_byte(u, head + rm);
        break;
    }
    case RM_ABS32: put_byte(u, head + RM_ABSOLUTE32); break;
    case RM_BASE32: {
        // ESP as a base is r/m 4, which says a SIB byte follows: one of ESP alone.
        const int32_t rm = reg_code(op.reg);
        put_byte(u, head + rm);
        if (rm == RM_SIB_FOLLOWS) put_byte(u, SIB_ESP_ALONE);
        break;
    }
    case RM_SIB:
        put_byte(u, head + RM_SIB_FOLLOWS);
        put_byte(u, rule.scale + reg_code(op.index) * 8 + reg_code(op.reg));
        break;
    case RM_SIB_NOBASE:
        put_byte(u, head + RM_SIB_FOLLOWS);
        put_byte(u, rule.scale + reg_code(op.index) * 8 + SIB_NO_BASE);
        break;
    case RM_NONE: stop_after(u, rule.bad_reg);
    }
    put_displacement(u, rule, op.value);
}

void emit_address_size_prefix(AsmState& a, const OperandDesc& op) {
    CodeUnits u(a);
    put_address_size_prefix(u, op);
    emit_units(u);
}

void emit_operand_size_prefix(AsmState& a, bool is_long) {
    if (is_long != a.seg32) emit_byte(a, PFX_OPERAND_SIZE);
}

void emit_segment_prefix(AsmState& a, const OperandDesc& op) {
    CodeUnits u(a);
    put_segment_prefix(u, op);
    emit_units(u);
}

void emit_modrm(AsmState& a, int32_t reg_field, const OperandDesc& op) {
    CodeUnits u(a);
    put_modrm(u, reg_field, op);
    emit_units(u);
}

void emit_modrm_reg(AsmState& a, int32_t logical_reg, const OperandDesc& op) {
    emit_modrm(a, reg_code(logical_reg), op);
}
