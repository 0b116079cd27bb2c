// The decoders of control transfer: relative branches, jumps and calls through an operand or to
// a far pointer, returns.
#include "asm/isa/branch.h"
#include "dis/decode_kit.h"

// ---- control transfer -------------------------------------------------------------------------

bool decode_relative(Insn& in, Text& t, Decoded& d) {
    // Rows are tried in table order on a probe, and in takes the probe only after a full match.
    for (const RelativeForm& row : RELATIVE_FORMS) {
        Insn probe = in;
        if (row.lead_0f) {
            if (!probe.has(2) || probe.peek() != OPCODE_ESCAPE) continue;
            ++probe.at;
        }
        const uint8_t op = probe.peek();
        int cond = -1;
        if (row.words.per_condition) {
            // A per-condition row matches on the high nibble, and the low nibble is the condition;
            // input 0x74 against row 0x70 gives cond 4.
            if ((op & 0xF0) != row.opcode) continue;
            cond = op & 0x0F;
        } else if (op != row.opcode) {
            continue;
        }
        WordSize size = WS_B;
        if (row.shape == REL_NEAR) {
            // A near row is chosen by operand size: the 4-byte row matches only with a 32-bit
            // operand size.
            if ((row.width == 4) != probe.op32()) continue;
            size = row.width == 4 ? WS_L : WS_W;
        } else if (row.shape == REL_COUNT) {
            // Count rows, and CXZ rows below, are chosen by the address size of the counter.
            if (row.counter_long != probe.addr32()) continue;
            size = row.counter_long ? WS_L : WS_W;
        } else if (row.shape == REL_CXZ && row.counter_long != probe.addr32()) {
            continue;
        }
        ++probe.at;
        // Once the opcode has matched, a truncated displacement fails the whole decode instead of
        // trying the next row.
        if (!probe.has(row.width)) return false;
        const uint32_t raw = probe.value(row.width);
        const int32_t disp = row.width == 1 ? sign8(raw) : row.width == 2 ? sign16(raw) : static_cast<int32_t>(raw);
        in = probe;
        // The short forms take the operand-size prefix as the prefix words word and long.
        if (row.shape != REL_NEAR && in.opsize) t.add(in.seg32 ? "word " : "long ");
        add_word(t, row.words, size, cond);
        if (row.shape == REL_COUNT) t.add("r2,");
        // The target is the address after the instruction plus the signed displacement. At address
        // 0x1000, with 2 bytes read and a displacement of 0xFE (-2), the target is 0x1000.
        const uint32_t next = in.address + static_cast<uint32_t>(in.at);
        t.field(FIELD_BRANCH, next + static_cast<uint32_t>(disp), row.width);
        // @ in the target of a count-register branch already counts its 0x67.
        d.fields[d.field_count - 1].at =
            in.address + ((row.shape == REL_COUNT || row.shape == REL_CXZ) && in.addrsize ? 1u : 0u);
        return true;
    }
    return false;
}

// Each row owns a near and a far digit of the indirect opcode, and a row owning neither is
// skipped. The far form takes only a memory operand.
bool decode_transfer(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    for (const TransferForm& row : TRANSFER_FORMS) {
        if (op == INDIRECT_OPCODE && in.has(2)) {
            const uint8_t field = (in.peek(1) >> 3) & 7;
            const bool near = field == row.near_digit;
            if (!near && field != row.far_digit) continue;
            ++in.at;
            ModRm m{};
            read_modrm(in, m);
            // A near transfer takes the operation size; a far one takes WS_WL or WS_WW by operand
            // size.
            const WordSize size = near ? operation_size(in) : (in.op32() ? WS_WL : WS_WW);
            add_word(t, row.words, size);
            t.add('(');
            if (!(near ? add_rm(t, in, m, false) : add_memory(t, in, m))) return false;
            t.add(')');
            return true;
        }
        // The offset comes before the selector in the bytes, but is written after it as
        // selector:offset, marked as FIELD_FAR.
        if (op == row.far_opcode) {
            ++in.at;
            const bool wide = in.op32();
            if (!in.has(wide ? 6u : 4u)) return false;
            add_word(t, row.words, wide ? WS_WL : WS_WW);
            const uint32_t offset = in.value(wide ? 4 : 2);
            const uint32_t selector = in.value(2);
            t.hex(selector);
            t.add(':');
            t.field(FIELD_FAR, offset, wide ? 4 : 2);
            return true;
        }
    }
    return false;
}

bool decode_return(Insn& in, Text& t, Decoded&) {
    const uint8_t op = in.peek();
    for (const ReturnForm& row : RETURN_FORMS) {
        if (op != row.plain_opcode && op != row.imm_opcode) continue;
        // A far return is a row whose words offer WS_WW; it is written as WS_LL or WS_WW by
        // operand size.
        const bool far = row_has(row.words, WS_WW);
        ++in.at;
        add_word(t, row.words, far ? (in.op32() ? WS_LL : WS_WW) : operation_size(in));
        // The 16-bit release count is written as an immediate that is not marked as a possible
        // address.
        if (op == row.imm_opcode) return add_immediate(t, in, 2, false);
        return true;
    }
    return false;
}
