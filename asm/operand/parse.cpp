// Operand parser: the template table of the memory forms, the right-to-left template matcher,
// the register checks and base/index normalisations, and the exact register and special forms.
#include <cstring>
#include <string_view>

#include "asm/core/report.h"
#include "asm/front/expr.h"
#include "asm/front/reader.h"
#include "asm/operand/operand.h"

namespace {

// Register sets a register of a memory form must belong to (logical numbers).
enum RegSet : uint8_t {
    RS_ANY,
    RS_16_ANY,     // r3..r6: BX, BP, SI, DI
    RS_16_BARE,    // r3, r5, r6: BP cannot be addressed without a displacement
    RS_16_FIRST,   // r3, r4: BX or BP
    RS_16_SECOND,  // r5, r6: SI or DI
    RS_NOT_R7,     // ESP cannot be an index
};

enum DispRule : uint8_t {
    DISP_NONE,
    DISP_ANY,
    DISP_BYTE,  // size class 1
    DISP_WORD,  // size class at most 2
};

enum Exchange : uint8_t {
    EX_NONE,
    EX_D8,   // d.b(rB,rI)
    EX_D32,  // (rB,rI) and d.l(rB,rI)
};

// What the parser checks for one memory kind. One-register forms carry their register as base,
// except the scaled forms without base, whose only register is the index.
struct KindRule {
    bool index_only;
    RegSet base_set;
    ReportCode base_check;
    RegSet index_set;
    ReportCode index_check;
    Exchange exchange;
    DispRule disp;
    ReportCode disp_check;
};

// ORDER OperandKind, kinds 0..30 (0 and 1..3 unused here).
// clang-format off
constexpr KindRule KIND_RULES[31] = {
    {},                                                                                                                      // 0
    {},                                                                                                                      // 1 OPK_NONE
    {},                                                                                                                      // 2 OPK_HREG
    {},                                                                                                                      // 3 OPK_REG
    {false, RS_ANY,      NO_CHECK,            RS_ANY,       NO_CHECK,             EX_NONE, DISP_WORD, RC_ABS16_RANGE},       // 4 OPK_M16_ABS
    {false, RS_16_BARE,  RC_M16_BASE,         RS_ANY,       NO_CHECK,             EX_NONE, DISP_NONE, NO_CHECK},             // 5 OPK_M16_B
    {false, RS_16_FIRST, RC_M16_BI_FIRST,     RS_16_SECOND, RC_M16_BI_SECOND,     EX_NONE, DISP_NONE, NO_CHECK},             // 6 OPK_M16_BI
    {false, RS_16_ANY,   RC_M16_D8_BASE,      RS_ANY,       NO_CHECK,             EX_NONE, DISP_BYTE, RC_M16_D8_RANGE},      // 7 OPK_M16_B_D8
    {false, RS_16_FIRST, RC_M16_BI_D8_FIRST,  RS_16_SECOND, RC_M16_BI_D8_SECOND,  EX_NONE, DISP_BYTE, RC_M16_BI_D8_RANGE},   // 8 OPK_M16_BI_D8
    {false, RS_16_ANY,   RC_M16_D16_BASE,     RS_ANY,       NO_CHECK,             EX_NONE, DISP_WORD, RC_M16_D16_RANGE},     // 9 OPK_M16_B_D16
    {false, RS_16_FIRST, RC_M16_BI_D16_FIRST, RS_16_SECOND, RC_M16_BI_D16_SECOND, EX_NONE, DISP_WORD, RC_M16_BI_D16_RANGE},  // 10 OPK_M16_BI_D16
    {},                                                                                                                      // 11 OPK_M32_ABS
    {false, RS_ANY,      NO_CHECK,            RS_ANY,       NO_CHECK,             EX_NONE, DISP_NONE, NO_CHECK},             // 12 OPK_M32_B
    {false, RS_ANY,      NO_CHECK,            RS_ANY,       NO_CHECK,             EX_NONE, DISP_BYTE, RC_M32_D8_RANGE},      // 13 OPK_M32_B_D8
    {false, RS_ANY,      NO_CHECK,            RS_ANY,       NO_CHECK,             EX_NONE, DISP_ANY,  NO_CHECK},             // 14 OPK_M32_B_D32
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI_ESP,        EX_D32,  DISP_NONE, NO_CHECK},             // 15 OPK_M32_BI
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI2_ESP,       EX_NONE, DISP_NONE, NO_CHECK},             // 16 OPK_M32_BI2
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI4_ESP,       EX_NONE, DISP_NONE, NO_CHECK},             // 17 OPK_M32_BI4
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI8_ESP,       EX_NONE, DISP_NONE, NO_CHECK},             // 18 OPK_M32_BI8
    {},                                                                                                                      // 19 OPK_M32_I1_D32
    {true,  RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_I2_ESP,        EX_NONE, DISP_ANY,  NO_CHECK},             // 20 OPK_M32_I2_D32
    {true,  RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_I4_ESP,        EX_NONE, DISP_ANY,  NO_CHECK},             // 21 OPK_M32_I4_D32
    {true,  RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_I8_ESP,        EX_NONE, DISP_ANY,  NO_CHECK},             // 22 OPK_M32_I8_D32
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI_D8_ESP,     EX_D8,   DISP_BYTE, RC_M32_BI_D8_RANGE},   // 23 OPK_M32_BI_D8
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI2_D8_ESP,    EX_NONE, DISP_BYTE, RC_M32_BI2_D8_RANGE},  // 24 OPK_M32_BI2_D8
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI4_D8_ESP,    EX_NONE, DISP_BYTE, RC_M32_BI4_D8_RANGE},  // 25 OPK_M32_BI4_D8
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI8_D8_ESP,    EX_NONE, DISP_BYTE, RC_M32_BI8_D8_RANGE},  // 26 OPK_M32_BI8_D8
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI_ESP,        EX_D32,  DISP_ANY,  NO_CHECK},             // 27 OPK_M32_BI_D32
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI2_ESP,       EX_NONE, DISP_ANY,  NO_CHECK},             // 28 OPK_M32_BI2_D32
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI4_ESP,       EX_NONE, DISP_ANY,  NO_CHECK},             // 29 OPK_M32_BI4_D32
    {false, RS_ANY,      NO_CHECK,            RS_NOT_R7,    RC_M32_BI8_ESP,       EX_NONE, DISP_ANY,  NO_CHECK},             // 30 OPK_M32_BI8_D32
};
// clang-format on

// One memory template: the kind when nothing stands in front of it (0: the displacement is
// required) and the kind with a displacement in front.
struct MemTemplate {
    std::string_view text;
    uint8_t kind_bare;
    uint8_t kind_disp;
    uint8_t regs;
};

// Tried in this order; the first that matches decides. find_memory_template finds that one
// without the walk (its positions below).
// clang-format off
constexpr MemTemplate MEM_TEMPLATES[] = {
    {".w{s?}",              0,           OPK_M16_ABS,     0},
    {".b(r?.w){s?}",        0,           OPK_M16_B_D8,    1},
    {".w(r?.w){s?}",        0,           OPK_M16_B_D16,   1},
    {"(r?.w){s?}",          OPK_M16_B,   OPK_M16_B_D16,   1},
    {".b(r?.w,r?.w){s?}",   0,           OPK_M16_BI_D8,   2},
    {".w(r?.w,r?.w){s?}",   0,           OPK_M16_BI_D16,  2},
    {"(r?.w,r?.w){s?}",     OPK_M16_BI,  OPK_M16_BI_D16,  2},
    {".b(r?.l){s?}",        0,           OPK_M32_B_D8,    1},
    {".l(r?.l){s?}",        OPK_M32_B,   OPK_M32_B_D32,   1},
    {".l(r?.l*2){s?}",      0,           OPK_M32_I2_D32,  1},
    {".l(r?.l*4){s?}",      0,           OPK_M32_I4_D32,  1},
    {".l(r?.l*8){s?}",      0,           OPK_M32_I8_D32,  1},
    {".b(r?.l,r?.l){s?}",   0,           OPK_M32_BI_D8,   2},
    {".b(r?.l,r?.l*2){s?}", 0,           OPK_M32_BI2_D8,  2},
    {".b(r?.l,r?.l*4){s?}", 0,           OPK_M32_BI4_D8,  2},
    {".b(r?.l,r?.l*8){s?}", 0,           OPK_M32_BI8_D8,  2},
    {".l(r?.l,r?.l){s?}",   OPK_M32_BI,  OPK_M32_BI_D32,  2},
    {".l(r?.l,r?.l*2){s?}", OPK_M32_BI2, OPK_M32_BI2_D32, 2},
    {".l(r?.l,r?.l*4){s?}", OPK_M32_BI4, OPK_M32_BI4_D32, 2},
    {".l(r?.l,r?.l*8){s?}", OPK_M32_BI8, OPK_M32_BI8_D32, 2},
};
// clang-format on

// The other templated forms, tried after the memory forms in this order. `bad_front` is the
// code for text in front of the form (0: text in front is allowed).
struct SpecialTemplate {
    std::string_view text;
    uint8_t kind;
    ReportCode bad_front;
};

constexpr SpecialTemplate STACK_TEMPLATES[] = {
    {"(r7.x)+{s7}", OPK_POP, RC_POP_TEXT_IN_FRONT},
    {"(sp)+", OPK_POP, RC_POP_TEXT_IN_FRONT},
    {"-(r7.x){s7}", OPK_PUSH, RC_PUSH_TEXT_IN_FRONT},
    {"-(sp)", OPK_PUSH, RC_PUSH_TEXT_IN_FRONT},
};

constexpr SpecialTemplate STRSRC_TEMPLATES[] = {
    {"(r5.w)+-{s?}", OPK_STRSRC16, RC_STRSRC16_TEXT_IN_FRONT},
    {"(r5.l)+-{s?}", OPK_STRSRC32, RC_STRSRC32_TEXT_IN_FRONT},
};

constexpr SpecialTemplate XLAT_TEMPLATES[] = {
    {"(r3.w,r0.b){s?}", OPK_XLAT16, RC_XLAT16_TEXT_IN_FRONT},
    {"(r3.l,r0.b){s?}", OPK_XLAT32, RC_XLAT32_TEXT_IN_FRONT},
};

// Exact forms, each one whole operand text.
struct ExactForm {
    std::string_view text;
    uint8_t kind;
};

constexpr ExactForm EXACT_SYSTEM_FORMS[] = {
    {"r0-r7", OPK_ALLREGS},
};

constexpr ExactForm EXACT_TABLE_FORMS[] = {
    {"ldtr", OPK_LDTR},
    {"gdtr", OPK_GDTR},
    {"idtr", OPK_IDTR},
    {"tr", OPK_TASKREG},
    {"(r6.w)+-{s1}", OPK_STRDST16},
    {"(r6.l)+-{s1}", OPK_STRDST32},
    {"(r6)+-{s1}", OPK_STRDST32},
};

constexpr ExactForm EXACT_PAIR_FORMS[] = {
    {"r1|r0", OPK_PAIR_R1R0},
    {"m0|r0", OPK_PAIR_M0R0},
};

// `cr`, `dr`, `tr` plus one digit: the kind and the digits allowed.
struct SpecialRegister {
    char first;
    uint8_t kind;
    char low;
    char high;
};

constexpr SpecialRegister SPECIAL_REGISTERS[] = {
    {'c', OPK_CR, '0', '3'},
    {'d', OPK_DR, '0', '7'},
    {'t', OPK_TESTREG, '3', '7'},
};

// Logical register numbers of the high byte registers m0..m3 and the segment registers s0..s7
// (their reg_code is the processor's code); -1 where no register exists.
constexpr int32_t HREG_LOGICAL[4] = {7, 5, 4, 6};
constexpr int32_t SREG_LOGICAL[8] = {3, 0, 7, 4, -1, -1, 2, 1};

bool is_reg_digit(char c) { return c >= '0' && c <= '7'; }

// The registers of each set, one bit per logical register number, in the order of RegSet.
constexpr uint8_t REG_SET_BITS[] = {
    0xff,                                // RS_ANY
    0x78,                                // RS_16_ANY: r3..r6
    0x68,                                // RS_16_BARE: r3, r5, r6
    (1u << REG_BX) | (1u << REG_FRAME),  // RS_16_FIRST
    0x60,                                // RS_16_SECOND: r5, r6
    0x7f,                                // RS_NOT_R7
};

// r is a register digit, 0..7.
bool in_set(RegSet set, int32_t r) { return (REG_SET_BITS[set] >> r) & 1u; }

// The matcher on a text of known length; see match_operand_template.
int32_t match_template(char* text, size_t len, std::string_view templ, int32_t* digits) {
    ptrdiff_t t = static_cast<ptrdiff_t>(templ.size()) - 1;
    ptrdiff_t p = static_cast<ptrdiff_t>(len) - 1;
    int32_t captured = 1;
    int32_t skipped = 0;
    digits[0] = 0;
    if (t >= 3 && templ[t] == '}' && templ[t - 1] == '?') {
        if (p < 0 || text[p] != '}') {
            t -= 4;
        } else {
            if (p < 3 || text[p - 3] != '{' || text[p - 2] != 's' || !is_reg_digit(text[p - 1])) return 0;
            digits[0] = text[p - 1] - '0';
            t -= 4;
            p -= 4;
        }
    }
    while (t >= 0) {
        const char tc = templ[t];
        const int32_t c = p >= 0 ? static_cast<uint8_t>(text[p]) : -1;
        if (tc == '?') {
            if (c < '0' || c > '7') return 0;
            digits[captured++] = c - '0';
            --t;
            --p;
        } else if (c == static_cast<uint8_t>(tc)) {
            --t;
            --p;
        } else if (tc == 'l' && t > 0 && templ[t - 1] == '.') {
            // ".l" left out: the text goes on without it.
            ++skipped;
            t -= 2;
        } else if (tc == '.' && t + 1 < static_cast<ptrdiff_t>(templ.size()) && templ[t + 1] == 'l') {
            // The 'l' just matched ends a displacement name such as "total": give it back.
            ++skipped;
            ++p;
            --t;
        } else {
            return 0;
        }
    }
    text[p + 1] = 0;
    return 1 + skipped;
}

// The memory templates by position in MEM_TEMPLATES: a prefix (".b", ".w", or ".l" which may
// be left out) in front of a body in parentheses.
enum MemTemplateIndex : int32_t {
    MT_ABS16 = 0,      // .w
    MT_16_B = 1,       // .b .w or nothing in front of (r?.w); then of (r?.w,r?.w)
    MT_16_BI = 4,      //
    MT_32_B_D8 = 7,    // .b(r?.l)
    MT_32_B = 8,       // .l(r?.l)
    MT_32_I2 = 9,      // .l(r?.l*2), *4, *8
    MT_32_BI_D8 = 12,  // .b(r?.l,r?.l), *2, *4, *8
    MT_32_BI = 16,     // .l(r?.l,r?.l), *2, *4, *8
};

// A text position, -1 in front of the text.
int32_t char_at(const char* text, ptrdiff_t i) { return i >= 0 ? static_cast<uint8_t>(text[i]) : -1; }

bool is_digit_at(const char* text, ptrdiff_t i) {
    const int32_t c = char_at(text, i);
    return c >= '0' && c <= '7';
}

// One register "r?" with the given suffix ('w': ".w" required; 'l': ".l" that may be left out)
// ending at *p, read backwards; false when the text has none there.
[[gnu::always_inline]] inline bool take_register_back(const char* text, ptrdiff_t* p, char suffix, int32_t* digit) {
    ptrdiff_t i = *p;
    if (suffix == 'w') {
        if (char_at(text, i) != 'w' || char_at(text, i - 1) != '.') return false;
        i -= 2;
    } else if (char_at(text, i) == 'l' && char_at(text, i - 1) == '.') {
        i -= 2;
    }
    if (!is_digit_at(text, i) || char_at(text, i - 1) != 'r') return false;
    *digit = text[i] - '0';
    *p = i - 2;
    return true;
}

// Whether the two characters in front of position open are '.' and the letter.
bool has_prefix(const char* text, ptrdiff_t open, char letter) {
    return char_at(text, open - 1) == letter && char_at(text, open - 2) == '.';
}

}  // namespace

int32_t find_memory_template(const char* text, size_t len, int32_t* digits, size_t* cut) {
    ptrdiff_t p = static_cast<ptrdiff_t>(len) - 1;
    digits[0] = 0;
    if (char_at(text, p) == '}') {
        if (char_at(text, p - 3) != '{' || char_at(text, p - 2) != 's' || !is_digit_at(text, p - 1)) return -1;
        digits[0] = text[p - 1] - '0';
        p -= 4;
    }
    if (char_at(text, p) == 'w' && char_at(text, p - 1) == '.') {
        *cut = static_cast<size_t>(p - 1);
        return MT_ABS16;
    }
    if (char_at(text, p) != ')') return -1;
    --p;
    const bool bits16 = char_at(text, p) == 'w';
    int32_t scale_step = 0;  // 1, 2, 3 for *2, *4, *8
    if (!bits16 && char_at(text, p - 1) == '*') {
        const int32_t s = char_at(text, p);
        scale_step = s == '2' ? 1 : s == '4' ? 2 : s == '8' ? 3 : 0;
        if (scale_step == 0) return -1;
        p -= 2;
    }
    const char suffix = bits16 ? 'w' : 'l';
    if (!take_register_back(text, &p, suffix, &digits[1])) return -1;
    const bool two = char_at(text, p) == ',';
    if (two) {
        --p;
        if (!take_register_back(text, &p, suffix, &digits[2])) return -1;
    }
    if (char_at(text, p) != '(') return -1;
    int32_t index = 0;
    size_t front = static_cast<size_t>(p);
    if (bits16) {
        index = two ? MT_16_BI : MT_16_B;
        if (has_prefix(text, p, 'b') || has_prefix(text, p, 'w')) {
            index += has_prefix(text, p, 'b') ? 0 : 1;
            front -= 2;
        } else {
            index += 2;
        }
    } else if (has_prefix(text, p, 'b') && (two || scale_step == 0)) {
        index = (two ? MT_32_BI_D8 : MT_32_B_D8) + scale_step;
        front -= 2;
    } else {
        index = two ? MT_32_BI + scale_step : scale_step == 0 ? MT_32_B : MT_32_I2 + scale_step - 1;
        if (has_prefix(text, p, 'l')) front -= 2;
    }
    *cut = front;
    return index;
}

std::string_view memory_template_text(int32_t index) { return MEM_TEMPLATES[index].text; }

int32_t memory_template_count() { return static_cast<int32_t>(std::size(MEM_TEMPLATES)); }

namespace {

bool equals_any(std::string_view text, const ExactForm* forms, size_t count, OperandDesc& op) {
    for (size_t i = 0; i < count; ++i) {
        if (text == forms[i].text) {
            op.kind = forms[i].kind;
            return true;
        }
    }
    return false;
}

// Tries the templates of one group; on a match sets kind, reg = 0 and seg.
bool match_special(AsmState& a, char* text, size_t len, const SpecialTemplate* rows, size_t count, OperandDesc& op) {
    int32_t digits[4];
    for (size_t i = 0; i < count; ++i) {
        if (match_template(text, len, rows[i].text, digits) == 0) continue;
        if (text[0] != 0) fatal_error(a, rows[i].bad_front);
        op.kind = rows[i].kind;
        op.seg = static_cast<uint32_t>(digits[0]);
        return true;
    }
    return false;
}

// Exchanges base and index of the unscaled two-register forms so that ESP is never the index
// and EBP takes or leaves the base as the requested segment needs.
void exchange_base_index(Exchange rule, OperandDesc& op) {
    if (rule == EX_NONE) return;
    const int32_t b = op.reg;
    const int32_t i = op.index;
    const uint32_t s = op.seg;
    const bool move_ebp_to_index = rule == EX_D8 ? (b == REG_FRAME && s == SEG_DS) : (b == REG_FRAME && s != SEG_SS);
    if (i == REG_STACK || move_ebp_to_index || (b != REG_STACK && s == SEG_SS && i == REG_FRAME)) {
        op.reg = i;
        op.index = b;
    }
}

void check_displacement(AsmState& a, const KindRule& rule, int32_t cls) {
    if (rule.disp == DISP_BYTE && cls != SIZE_BYTE) fatal_error(a, rule.disp_check);
    if (rule.disp == DISP_WORD && cls > SIZE_WORD) fatal_error(a, rule.disp_check);
}

// The normalisations of the 32-bit forms whose register choice the processor cannot encode
// directly, or that would need a segment prefix the other choice avoids.
void normalise_mem32(OperandDesc& op) {
    if (op.kind == OPK_M32_B && op.reg == REG_FRAME) {
        op.kind = OPK_M32_B_D8;
        op.value = 0;
    } else if (op.kind == OPK_M32_B_D32 && op.reg == REG_FRAME && op.seg == SEG_DS) {
        op.kind = OPK_M32_I1_D32;
        op.reg = 0;
        op.index = REG_FRAME;
    } else if (op.kind >= OPK_M32_BI && op.kind <= OPK_M32_BI8 && op.reg == REG_FRAME) {
        op.kind += OPK_M32_BI_D8 - OPK_M32_BI;
        op.value = 0;
    }
}

// Fills op from a matched memory template; text holds the displacement expression, len long.
void finish_memory(AsmState& a, char* text, size_t len, const MemTemplate& row, const int32_t* digits,
                   OperandDesc& op) {
    const bool bare = text[0] == 0 && row.kind_bare != 0;
    op.kind = bare ? row.kind_bare : row.kind_disp;
    op.seg = static_cast<uint32_t>(digits[0]);
    const KindRule& rule = KIND_RULES[op.kind];
    if (row.regs == 2) {
        op.reg = digits[2];
        op.index = digits[1];
    } else if (row.regs == 1 && rule.index_only) {
        op.index = digits[1];
    } else if (row.regs == 1) {
        op.reg = digits[1];
    }
    exchange_base_index(rule.exchange, op);
    if (!rule.index_only && !in_set(rule.base_set, op.reg)) fatal_error(a, rule.base_check);
    if ((row.regs == 2 || rule.index_only) && !in_set(rule.index_set, op.index)) fatal_error(a, rule.index_check);
    if (rule.disp != DISP_NONE) check_displacement(a, rule, evaluate_expression(a, text, len, &op.value));
    normalise_mem32(op);
}

bool try_memory_templates(AsmState& a, char* text, size_t len, OperandDesc& op) {
    int32_t digits[4];
    size_t cut = 0;
    const int32_t index = find_memory_template(text, len, digits, &cut);
    if (index < 0) return false;
    text[cut] = 0;
    finish_memory(a, text, cut, MEM_TEMPLATES[index], digits, op);
    return true;
}

// The last character of every form that parse_operand tries between the memory templates and
// the absolute address: a text ending otherwise is an immediate or an absolute address.
bool may_be_special_form(char last) {
    return last == ')' || last == '}' || last == '+' || last == '-' || last == 'r' || (last >= '0' && last <= '9');
}

// `sr`, `cr0`..`cr3`, `dr0`..`dr7`, `tr3`..`tr7`.
bool try_special_register(const char* text, size_t len, OperandDesc& op) {
    if (len == 2 && text[0] == 's' && text[1] == 'r') {
        op.kind = OPK_SR;
        return true;
    }
    if (len != 3 || text[1] != 'r') return false;
    for (const SpecialRegister& r : SPECIAL_REGISTERS) {
        if (text[0] == r.first && text[2] >= r.low && text[2] <= r.high) {
            op.kind = r.kind;
            op.reg = text[2] - '0';
            return true;
        }
    }
    return false;
}

bool try_pair_sr(AsmState& a, char* text, size_t len, OperandDesc& op) {
    int32_t digits[4];
    if (match_template(text, len, "s?|r?", digits) == 0) return false;
    if (text[0] != 0) fatal_error(a, RC_PAIR_SR_TEXT_IN_FRONT);
    op.kind = OPK_PAIR_SR;
    op.reg = digits[1];
    op.seg = static_cast<uint32_t>(digits[2]);
    return true;
}

// m0..m3; m4..m7 do not exist.
void parse_high_register(AsmState& a, char digit, OperandDesc& op) {
    if (digit > '3') fatal_error(a, RC_HIGH_REGISTER);
    op.kind = OPK_HREG;
    op.reg = HREG_LOGICAL[digit - '0'];
}

// s0..s7 of the segment registers that exist.
void parse_segment_register(AsmState& a, char digit, OperandDesc& op) {
    const int32_t n = digit - '0';
    if (SREG_LOGICAL[n] < 0) fatal_error(a, RC_NO_SEGMENT_REGISTER);
    op.kind = OPK_SREG;
    op.reg = SREG_LOGICAL[n];
    op.seg = static_cast<uint32_t>(n);
}

// '#' and an expression: the value, and its size class in reg.
void parse_immediate(AsmState& a, const char* text, size_t len, OperandDesc& op) {
    op.kind = OPK_IMM;
    op.reg = evaluate_expression(a, text + 1, len - 1, &op.value);
}

// The absolute address, the form every other text falls to.
void parse_absolute(AsmState& a, char* text, size_t len, OperandDesc& op) {
    int32_t digits[4];
    const int32_t result = match_template(text, len, ".l{s?}", digits);
    if (result == 0) fatal_error(a, RC_BAD_SEGMENT_SUFFIX);
    op.seg = static_cast<uint32_t>(digits[0]);
    evaluate_expression(a, text, &op.value);
    if (result == 2) warn_number_address(a, text);
    op.kind = OPK_M32_ABS;
    // Without ".l", a seg16 address that fits in 16 bits takes the short form.
    if (result == 2 && !a.seg32 && static_cast<uint32_t>(op.value) < 0x10000u) op.kind = OPK_M16_ABS;
}

}  // namespace

void order_two_registers(bool byte_displacement, int32_t first, int32_t second, uint32_t seg, int32_t* base,
                         int32_t* index) {
    OperandDesc op;
    op.reg = first;
    op.index = second;
    op.seg = seg;
    exchange_base_index(byte_displacement ? EX_D8 : EX_D32, op);
    *base = op.reg;
    *index = op.index;
}

int32_t match_operand_template(char* text, const char* templ, int32_t* digits) {
    return match_template(text, std::strlen(text), templ, digits);
}

bool text_equal(const char* text, const char* form) { return std::strcmp(text, form) == 0; }

namespace {

// parse_operand on a text of known length, any form, the checks in their order.
[[gnu::noinline]] void parse_operand_general(AsmState& a, char* text, size_t len, OperandDesc& op) {
    if (len == 2 && text[0] == 'm' && is_reg_digit(text[1])) return parse_high_register(a, text[1], op);
    if (len == 2 && text[0] == 'r' && is_reg_digit(text[1])) {
        op.kind = OPK_REG;
        op.reg = text[1] - '0';
        return;
    }
    // Memory and stack forms end in ')', '}', '+' or ".w": an immediate that ends otherwise
    // needs none of the template walks in front of its rule.
    const char last = text[len - 1];
    if (text[0] == '#' && last != ')' && last != '}' && last != '+' && last != 'w') {
        parse_immediate(a, text, len, op);
        return;
    }
    if (try_memory_templates(a, text, len, op)) return warn_address_size(a, op);
    if (!may_be_special_form(last)) {
        if (text[0] == '#')
            parse_immediate(a, text, len, op);
        else
            parse_absolute(a, text, len, op);
        return;
    }
    // The stack, string source and translate templates end in ')', '}', '+' or '-': a text
    // ending in a letter or digit is tried against the other forms only, in the same order.
    const bool templated = last == ')' || last == '}' || last == '+' || last == '-';
    if (templated && match_special(a, text, len, STACK_TEMPLATES, std::size(STACK_TEMPLATES), op)) return;
    if (equals_any(std::string_view(text, len), EXACT_SYSTEM_FORMS, std::size(EXACT_SYSTEM_FORMS), op)) return;
    if (text[0] == '#') {
        parse_immediate(a, text, len, op);
        return;
    }
    if (try_special_register(text, len, op)) return;
    if (equals_any(std::string_view(text, len), EXACT_TABLE_FORMS, std::size(EXACT_TABLE_FORMS), op)) return;
    if (templated && match_special(a, text, len, STRSRC_TEMPLATES, std::size(STRSRC_TEMPLATES), op)) return;
    if (equals_any(std::string_view(text, len), EXACT_PAIR_FORMS, std::size(EXACT_PAIR_FORMS), op)) return;
    if (try_pair_sr(a, text, len, op)) return;
    if (templated && match_special(a, text, len, XLAT_TEMPLATES, std::size(XLAT_TEMPLATES), op)) return;
    if (len == 2 && text[0] == 's' && is_reg_digit(text[1])) return parse_segment_register(a, text[1], op);
    parse_absolute(a, text, len, op);
}

bool has_paren_or_bar(const char* text, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (text[i] == '(' || text[i] == '|') return true;
    return false;
}

// The common forms that parse_operand_general comes to only after other tries, found by their
// shape where none of those tries can match them; everything else by parse_operand_general.
[[gnu::noinline]] void parse_operand_shaped(AsmState& a, char* text, size_t len, OperandDesc& op) {
    const char first = text[0];
    const char last = text[len - 1];
    // Every text ending so is tried against the memory forms first.
    if ((last == ')' || last == '}' || last == 'w') && try_memory_templates(a, text, len, op))
        return warn_address_size(a, op);
    if (len == 2 && is_reg_digit(text[1])) {
        if (first == 'm') return parse_high_register(a, text[1], op);
        // No special register, exact form or template fits two characters "s" and a digit.
        if (first == 's') return parse_segment_register(a, text[1], op);
    }
    // An address beginning with '$' or a digit: every stack, string and translate template and
    // the pair forms hold '(' or '|', and the exact forms and special registers begin with a
    // letter or '('.
    if ((first == '$' || (first >= '0' && first <= '9')) && !has_paren_or_bar(text, len))
        return parse_absolute(a, text, len, op);
    // "r1|r0" and "m0|r0": no memory, stack, exact or special form before them is five
    // characters with '|' in the middle.
    if (len == 5 && text[2] == '|' &&
        equals_any(std::string_view(text, len), EXACT_PAIR_FORMS, std::size(EXACT_PAIR_FORMS), op))
        return;
    parse_operand_general(a, text, len, op);
}

// parse_operand on a text of known length: a register, an immediate number and the memory
// forms, the most common operands, straight away; everything else by the general parser.
[[gnu::always_inline]] inline void parse_operand_text(AsmState& a, char* text, size_t len, OperandDesc& op) {
    op = OperandDesc{};
    if (len == 0) return;
    if (len == 2 && text[0] == 'r' && is_reg_digit(text[1])) {
        op.kind = OPK_REG;
        op.reg = text[1] - '0';
        return;
    }
    // An immediate that is one number ends in a digit: no memory or stack form comes first.
    if (text[0] == '#' && read_lone_number(text + 1, len - 1, &op.value)) {
        op.kind = OPK_IMM;
        op.reg = size_class(op.value);
        return;
    }
    parse_operand_shaped(a, text, len, op);
}

// The byte-register rule on a parsed operand.
void make_byte_operand(AsmState& a, OperandDesc& op) {
    if (op.kind == OPK_REG && op.reg > REG_BX) fatal_error(a, RC_BYTE_REGISTER);
    if (op.kind == OPK_HREG) op.kind = OPK_REG;
}

}  // namespace

void parse_operand(AsmState& a, char* text, OperandDesc& op) { parse_operand_text(a, text, std::strlen(text), op); }

void parse_byte_operand(AsmState& a, char* text, OperandDesc& op) {
    parse_operand(a, text, op);
    make_byte_operand(a, op);
}

// The operand just read: its length is known.
void read_parse_operand(AsmState& a, OperandDesc& op) {
    const int32_t n = read_operand_text(a, a.operand.data());
    parse_operand_text(a, a.operand.data(), static_cast<size_t>(n), op);
}

void read_parse_byte_operand(AsmState& a, OperandDesc& op) {
    read_parse_operand(a, op);
    make_byte_operand(a, op);
}
