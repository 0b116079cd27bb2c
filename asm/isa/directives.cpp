// The directives: data, reservation and alignment, listing switches, segment mode, label
// blocks and include.
#include "asm/isa/directives.h"
#include "asm/core/output.h"
#include "asm/core/report.h"
#include "asm/front/expr.h"
#include "asm/front/reader.h"
#include "asm/front/sources.h"
#include "asm/front/symbols.h"

namespace {

// A string may open with either quote kind, and dc_bytes and include both require the same
// character to close it.
bool is_quote(char c) { return c == '\'' || c == '"'; }

// Emits one byte of dc.b, or one zero-extended word of dc.bw.
void emit_data_byte(AsmState& a, bool widen, int32_t value) {
    // The widened form keeps only the low byte of the value, so -1 goes out as the word 0x00FF,
    // while the plain form passes the whole value to emit_byte.
    if (widen)
        emit_word(a, value & 0xFF);
    else
        emit_byte(a, value);
}

// dc.b and dc.bw: quoted strings byte by byte, anything else as a byte expression.
void dc_bytes(AsmState& a, bool widen) {
    for (;;) {
        char* text = read_operand(a);
        // An empty operand ends the list, so a dc.b with no operands emits nothing.
        if (text[0] == 0) return;
        // A quoted operand counts as a string only when its closing quote is the last character.
        // Text after the close, as in 'a'+1, falls through and is read as an expression.
        if (is_quote(text[0])) {
            int32_t close = 1;
            while (text[close] != 0 && text[close] != text[0]) ++close;
            if (text[close] == 0) fatal_error(a, RC_DC_UNTERMINATED_STRING);
            if (text[close + 1] == 0) {
                // The characters between the quotes go out in order: 'ab' gives close = 3 and
                // emits 'a' then 'b', while '' gives close = 1 and emits nothing.
                for (int32_t i = 1; i < close; ++i) emit_data_byte(a, widen, static_cast<uint8_t>(text[i]));
                continue;
            }
        }
        int32_t value = 0;
        // Every expression operand of dc.b or dc.bw must evaluate to the byte class, whatever the
        // widening.
        if (evaluate_expression(a, text, &value) != SIZE_BYTE) fatal_error(a, RC_DC_BYTE_RANGE);
        emit_data_byte(a, widen, value);
    }
}

// Only the low 16 bits are kept, swapped: 0x1234 becomes 0x3412 and any high half is dropped.
int32_t swap16(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(((u & 0xFFu) << 8) | ((u >> 8) & 0xFFu));
}

// All four bytes are reversed: 0x11223344 becomes 0x44332211.
int32_t swap32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

void dc_words(AsmState& a, bool big_endian) {
    for (;;) {
        char* text = read_operand(a);
        if (text[0] == 0) return;
        int32_t value = 0;
        // Words reject only the long class, so byte and word values are both accepted.
        if (evaluate_expression(a, text, &value) == SIZE_LONG) fatal_error(a, RC_DC_WORD_RANGE);
        // dc.w_ passes the swapped value to the same emitter that dc.w uses.
        emit_word(a, big_endian ? swap16(value) : value);
    }
}

void dc_longs(AsmState& a, bool big_endian) {
    for (;;) {
        char* text = read_operand(a);
        if (text[0] == 0) return;
        int32_t value = 0;
        // The size class is ignored here, because a doubleword holds any value.
        evaluate_expression(a, text, &value);
        emit_dword(a, big_endian ? swap32(value) : value);
    }
}

// The unit size in bytes of a blk suffix, and the report raised when its count is undefined.
struct BlkForm {
    int32_t unit;
    ReportCode undefined;
};

void blk(AsmState& a, WordSize size) {
    // .b selects 1 byte and .w selects 2; every other suffix selects 4.
    const BlkForm form = size == WS_B   ? BlkForm{1, RC_BLK_B_COUNT_UNDEFINED}
                         : size == WS_W ? BlkForm{2, RC_BLK_W_COUNT_UNDEFINED}
                                        : BlkForm{4, RC_BLK_L_COUNT_UNDEFINED};
    int32_t count = 0;
    // An undefined count is fatal, so both passes reserve the same amount.
    if (try_evaluate_expression(a, read_operand(a), &count) == EVAL_UNDEFINED) fatal_error(a, form.undefined);
    char* fill_text = read_operand(a);
    // Without a fill operand, nothing is emitted: the address moves by count times unit, so blk.w
    // 10 reserves 20 bytes, and blk_pending is set.
    if (fill_text[0] == 0) {
        advance_address(a, wrap_mul(count, form.unit));
        a.blk_pending = true;
        return;
    }
    int32_t fill = 0;
    int32_t cls = evaluate_expression(a, fill_text, &fill);
    // A byte fill must be of the byte class, a word fill may be anything but long, and a long fill
    // is not checked.
    if (form.unit == 1 && cls != SIZE_BYTE) fatal_error(a, RC_BLK_B_FILL_RANGE);
    if (form.unit == 2 && cls == SIZE_LONG) fatal_error(a, RC_BLK_W_FILL_RANGE);
    emit_repeated(a, form.unit, fill, count);
}

// even and evencom: pad the address (or the code file position) to a multiple of the
// alignment with a fill byte. An alignment of 0 or below pads nothing.
void align_counter(AsmState& a, bool file_position) {
    // With no operand, even pads to a 2-byte boundary with zero bytes.
    int32_t alignment = 2;
    int32_t fill = 0;
    char* text = read_operand(a);
    if (text[0] != 0) {
        if (try_evaluate_expression(a, text, &alignment) == EVAL_UNDEFINED)
            fatal_error(a, file_position ? RC_EVENCOM_UNDEFINED : RC_EVEN_UNDEFINED);
        text = read_operand(a);
        // A fill value is read only after an alignment, and it must be of the byte class.
        if (text[0] != 0 && evaluate_expression(a, text, &fill) != SIZE_BYTE) fatal_error(a, RC_EVEN_FILL_RANGE);
    }
    // This return also keeps the modulo below from dividing by zero.
    if (alignment <= 0) return;
    int32_t counter = file_position ? file_counter(a) : address_counter(a);
    int32_t r = counter % alignment;
    // With counter 13 and alignment 4, r is 1 and three fill bytes bring the counter to 16.
    if (r == 0 || r >= alignment) return;
    emit_repeated(a, 1, fill, wrap_sub(alignment, r));
}

// The mask is the alignment minus one: 3 pads to a multiple of 4 and 15 to a multiple of 16, one
// zero byte at a time.
void pad_to_multiple(AsmState& a, int32_t mask) {
    while ((address_counter(a) & mask) != 0) emit_byte(a, 0);
}

// include 'path': the path in quotes of either kind, as written (its case kept).
void include(AsmState& a) {
    const std::string_view text = read_operand(a);
    // The operand needs an opening quote, at least one character and the same quote as its last
    // character, with no further quote of that kind inside.
    if (text.size() < 3 || !is_quote(text[0]) || text.back() != text[0] ||
        text.substr(1, text.size() - 2).find(text[0]) != std::string_view::npos)
        fatal_error(a, RC_INCLUDE_OPERAND);
    // Only the text between the quotes is passed on, so 'lib.s' opens lib.s.
    open_include(a, text.substr(1, text.size() - 2));
}

}  // namespace

void isa_directive(AsmState& a, const StatementWord& w) {
    switch (DIRECTIVE_ROWS[w.row].op) {
    case DIR_DC_B: dc_bytes(a, false); break;
    case DIR_DC_BW: dc_bytes(a, true); break;
    case DIR_DC_W: dc_words(a, false); break;
    case DIR_DC_W_: dc_words(a, true); break;
    case DIR_DC_L: dc_longs(a, false); break;
    case DIR_DC_L_: dc_longs(a, true); break;
    case DIR_BLK: blk(a, w.size); break;
    case DIR_EVEN: align_counter(a, false); break;
    case DIR_EVENCOM: align_counter(a, true); break;
    case DIR_EVEN4: pad_to_multiple(a, 3); break;
    case DIR_EVEN16: pad_to_multiple(a, 15); break;
    case DIR_ODD:
        // odd emits at most one zero byte, and only when the address is even.
        if ((address_counter(a) & 1) == 0) emit_byte(a, 0);
        break;
    // list and nolist only count up and down, so they nest.
    case DIR_LIST: a.list_level += 1; break;
    case DIR_NOLIST: a.list_level -= 1; break;
    // isa_start_pass resets this mode at the start of every pass.
    case DIR_SEG16: a.seg32 = false; break;
    case DIR_SEG32: a.seg32 = true; break;
    case DIR_LABEL_BLOCK: label_block(a); break;
    case DIR_INCLUDE: include(a); break;
    }
}
